// Data-flow mappings: whiteboard, task input lists and STORE lists, fan-in
// through the whiteboard, and the text hooks.
#include "generation/zqrgeneratordfw.h"
#include "model/zqr/zqrprocess.h"
#include "test_zqrgen_support.h"

namespace {

// Process P (input p, output r) with tasks ta (program PA: output y), tb
// (PB: output z) and tc (PC: inputs x, w; output v); all String.
std::string Doc(const std::string &binds, const std::string &extraTasks = "", const std::string &extraPrograms = "",
                const std::string &inputs = "<PARAM OID=\"PARAM1\" NAME=\"p\" TYPE=\"String\"/>") {
  // The string nests in the order process, tasks, bindings, programs. binds lands inside DATAFLOW,
  // so a test can pass CONST elements there along with its BINDs. Passing inputs replaces the
  // whole INBOX, so p exists only if the caller declares it again. Extra tasks and programs need
  // OIDs not used here, since the tests look nodes up by OID.
  return "<ZQR VER=\"1.0\" MAXID=\"1000\"><PROCS>"
         "<PROC OID=\"PROC1\" NAME=\"P\">"
         "<INBOX>" + inputs + "</INBOX>"
         "<OUTBOX><PARAM OID=\"PARAM2\" NAME=\"r\" TYPE=\"String\"/></OUTBOX>"
         "<SYSDFW><SYSINTF OID=\"_A_\"><OUTBOX><PARAM OID=\"PARAM90\" NAME=\"retval\" TYPE=\"Integer\"/></OUTBOX>"
         "</SYSINTF></SYSDFW>"
         "<TASKS>"
         "<ACTIVITY OID=\"ACTIVITY40\" NAME=\"ta\" PROGRAM=\"PA\" PROGRAMID=\"PROGRAM10\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
         "<ACTIVITY OID=\"ACTIVITY41\" NAME=\"tb\" PROGRAM=\"PB\" PROGRAMID=\"PROGRAM20\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
         "<ACTIVITY OID=\"ACTIVITY42\" NAME=\"tc\" PROGRAM=\"PC\" PROGRAMID=\"PROGRAM30\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>" +
         extraTasks +
         "</TASKS><DATAFLOW>" + binds +
         "</DATAFLOW></PROC></PROCS><PROGRAMS>"
         "<PROGRAM OID=\"PROGRAM10\" NAME=\"PA\"><OUTBOX><PARAM OID=\"PARAM11\" NAME=\"y\" TYPE=\"String\"/></OUTBOX></PROGRAM>"
         "<PROGRAM OID=\"PROGRAM20\" NAME=\"PB\"><OUTBOX><PARAM OID=\"PARAM21\" NAME=\"z\" TYPE=\"String\"/></OUTBOX></PROGRAM>"
         "<PROGRAM OID=\"PROGRAM30\" NAME=\"PC\"><INBOX><PARAM OID=\"PARAM31\" NAME=\"x\" TYPE=\"String\"/>"
         "<PARAM OID=\"PARAM32\" NAME=\"w\" TYPE=\"String\"/></INBOX>"
         "<OUTBOX><PARAM OID=\"PARAM33\" NAME=\"v\" TYPE=\"String\"/></OUTBOX></PROGRAM>" +
         extraPrograms + "</PROGRAMS><RESOURCES/></ZQR>";
}

// Builds one BIND element. srcTyp stays 0 for a declared parameter and is 1 for a task's system
// output, as with PARAM90 from the SYSINTF block. The arguments go into the attributes unescaped,
// so they must already be valid XML attribute text.
std::string Bind(const std::string &oid, const std::string &srcTID, const std::string &srcPID,
                 const std::string &destTID, const std::string &destPID, int srcTyp = 0) {
  return "<BIND OID=\"" + oid + "\" SRCTID=\"" + srcTID + "\" SRCPID=\"" + srcPID + "\" SRCTYP=\"" +
         std::to_string(srcTyp) + "\" DESTTID=\"" + destTID + "\" DESTPID=\"" + destPID + "\" DESTTYP=\"0\"/>";
}

// These OIDs repeat the ones written out in Doc and must change together with them; otherwise the
// bindings would no longer resolve.
const std::string TA = "ACTIVITY40", TB = "ACTIVITY41", TC = "ACTIVITY42";
const std::string TaY = "PARAM11", TbZ = "PARAM21", TcX = "PARAM31", TcW = "PARAM32", TcV = "PARAM33";

// Runs the generator over a document once and collects every list it yields, so a test can check
// one binding's effect on the reader, the writer and the whiteboard together.
class ZQRGenDataFlow : public ZQRGenTest {
protected:
  // Whiteboard, then the input and STORE lists of ta, tb and tc.
  struct TLists {
    // Holds the quoted variable names as one joined string, so the comparisons also pin down order
    // and separator.
    std::string Whiteboard;
    // Index 0 is ta, 1 is tb and 2 is tc, the order of the tasks array in Run. The same holds for
    // Store.
    std::string In[3];
    std::string Store[3];
    std::string ProcessStores;
  };
  // Loads the document, attaches process P and asks for each list in turn. Without a generator
  // argument a plain local one is used; a test passes its own to see the hooks of a subclass.
  TLists Run(const std::string &doc, TZQRGeneratorDFW *dfw = nullptr) {
    Load(doc);
    TZQRGeneratorDFW own;
    if (!dfw) dfw = &own;
    auto p = Process("P");
    dfw->SetProcess(p.get());
    TLists l;
    l.Whiteboard = dfw->GenWhiteboard();
    const std::string tasks[] = {TA, TB, TC};
    for (int i = 0; i < 3; ++i) {
      l.In[i] = dfw->GenTaskInputs(model.FindNodeByOID(tasks[i]));
      l.Store[i] = dfw->GenTaskStores(model.FindNodeByOID(tasks[i]));
    }
    l.ProcessStores = dfw->GenProcessStores();
    // The process object dies when Run returns, while a generator handed in by the caller lives
    // on, so it is detached here rather than left with a dangling pointer.
    dfw->SetProcess(nullptr);
    return l;
  }
};

// Two tasks feed the one input tc.x, so neither can be named as its source. The group gets a
// variable built from target task and parameter, tc_x: both sources store into it and tc reads it.
TEST_F(ZQRGenDataFlow, FanInGoesThroughTheWhiteboard) {
  auto l = Run(Doc(Bind("BIND1", TA, TaY, TC, TcX) + Bind("BIND2", TB, TbZ, TC, TcX)));
  EXPECT_EQ(l.Whiteboard, "\"p\", \"r\", \"tc_x\"");
  EXPECT_EQ(l.In[2], "x = WB.tc_x");
  EXPECT_EQ(l.Store[0], "y > tc_x");
  EXPECT_EQ(l.Store[1], "z > tc_x");
  EXPECT_EQ(l.In[0], "");
  // The output v of tc has no binding, so tc stores nothing.
  EXPECT_EQ(l.Store[2], "");
}

// When one member of the group is a process input, its existing variable serves the whole group:
// no tc_x is added, ta stores y into p and tc reads p.
TEST_F(ZQRGenDataFlow, FanInWithAProcessInputReadsThatInput) {
  auto l = Run(Doc(Bind("BIND1", TA, TaY, TC, TcX) + Bind("BIND2", "PROC1", "PARAM1", TC, TcX)));
  EXPECT_EQ(l.Whiteboard, "\"p\", \"r\"");
  EXPECT_EQ(l.In[2], "x = WB.p");
  EXPECT_EQ(l.Store[0], "y > p");
  // What the Java side adds for the process-fed member of the group.
  EXPECT_EQ(l.ProcessStores, "x = PROC.p");
}

// An input with one resolvable source names that source in its own list and needs neither a
// variable nor a store.
TEST_F(ZQRGenDataFlow, SingleBindingsAreReadDirectly) {
  struct Case {
    std::string binds;
    std::string tcInputs;
  };
  const Case cases[] = {
      {Bind("BIND1", TA, TaY, TC, TcX), "x = ta.y"},
      {Bind("BIND1", "PROC1", "PARAM1", TC, TcX), "x = PROC.p"},
      // A task's system output.
      {Bind("BIND1", TA, "PARAM90", TC, TcX, 1), "x = ta.SYS.retval"},
      // Sorted, whatever the binding order.
      {Bind("BIND1", TB, TbZ, TC, TcX) + Bind("BIND2", TA, TaY, TC, TcW), "w = ta.y, x = tb.z"},
      // A binding whose source task is gone does not resolve and is left out;
      // the remaining one is no fan-in.
      {Bind("BIND1", "ACTIVITY99", TaY, TC, TcX) + Bind("BIND2", TA, TaY, TC, TcX), "x = ta.y"},
  };
  for (const Case &c : cases) {
    auto l = Run(Doc(c.binds));
    EXPECT_EQ(l.In[2], c.tcInputs) << c.binds;
    // Only the process's own parameters are expected in every case, which shows that no binding
    // here was taken for a fan-in.
    EXPECT_EQ(l.Whiteboard, "\"p\", \"r\"") << c.binds;
    EXPECT_EQ(l.Store[0], "") << c.binds;
    EXPECT_EQ(l.Store[1], "") << c.binds;
  }
}

// The value of a constant is its NAME, and it comes out quoted. BIND2 and BIND3 both give x the
// text 1, which yields a single entry and no read from the whiteboard.
TEST_F(ZQRGenDataFlow, Constants) {
  auto l = Run(Doc("<CONST OID=\"CONST5\" NAME=\"a b\"/><CONST OID=\"CONST6\" NAME=\"1\"/>" +
                   Bind("BIND1", "_CONST_", "CONST5", TC, TcW) + Bind("BIND2", "_CONST_", "CONST6", TC, TcX) +
                   Bind("BIND3", "_CONST_", "CONST6", TC, TcX)));
  // Each distinct text once.
  EXPECT_EQ(l.In[2], "w = \"a b\", x = \"1\"");
}

// Three bindings end in r, yet they need no new variable, because a process output is already on
// the whiteboard. Each source writes to r itself.
TEST_F(ZQRGenDataFlow, StoresIntoProcessOutputs) {
  auto l = Run(Doc(Bind("BIND1", TC, TcV, "PROC1", "PARAM2") + Bind("BIND2", "PROC1", "PARAM1", "PROC1", "PARAM2") +
                   Bind("BIND3", TA, TaY, "PROC1", "PARAM2") + Bind("BIND4", TA, TaY, TC, TcX)));
  EXPECT_EQ(l.Store[2], "v > r");
  // Only the store into the process: tc reads ta.y directly.
  EXPECT_EQ(l.Store[0], "y > r");
  // BIND2 runs from process input to process output, so no task can carry the store; it shows up
  // in the process list instead.
  EXPECT_EQ(l.ProcessStores, "p > r");
  EXPECT_EQ(l.Whiteboard, "\"p\", \"r\"");
}

// The parameters p and r are listed even when nothing is bound to them.
TEST_F(ZQRGenDataFlow, NoBindings) {
  auto l = Run(Doc(""));
  EXPECT_EQ(l.Whiteboard, "\"p\", \"r\"");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.In[i], "");
    EXPECT_EQ(l.Store[i], "");
  }
  EXPECT_EQ(l.ProcessStores, "");
}

// One order for every sorted list: letter case ignored first, exact bytes
// on a tie.
TEST_F(ZQRGenDataFlow, WhiteboardOrder) {
  // The name a is declared twice, as PARAM3 and PARAM7, and must appear once, while A and a differ
  // in case and both stay.
  auto l = Run(Doc("", "", "",
                   "<PARAM OID=\"PARAM1\" NAME=\"b\"/><PARAM OID=\"PARAM3\" NAME=\"a\"/>"
                   "<PARAM OID=\"PARAM4\" NAME=\"A\"/><PARAM OID=\"PARAM5\" NAME=\"_x\"/>"
                   "<PARAM OID=\"PARAM6\" NAME=\"B\"/><PARAM OID=\"PARAM7\" NAME=\"a\"/>"));
  // The underscore comes first only if letters are compared in lower case: its byte value lies
  // below a but above A. Within a pair such as A and a the exact bytes decide, so the capital
  // leads. The last name, r, is the output from Doc.
  EXPECT_EQ(l.Whiteboard, "\"_x\", \"A\", \"a\", \"B\", \"b\", \"r\"");
  EXPECT_TRUE(ZQRNameLess("A", "a"));
  // Together with the check above, this shows that names differing only in case still have a
  // strict order, which a sort needs for a repeatable result.
  EXPECT_FALSE(ZQRNameLess("a", "A"));
  EXPECT_TRUE(ZQRNameLess("a", "B"));
  EXPECT_TRUE(ZQRNameLess("ab", "abc"));
  // A name is never less than itself, as a comparison function for sorting must guarantee.
  EXPECT_FALSE(ZQRNameLess("x", "x"));
}

// "a_b"."c" and "a"."b_c" share the key "a_b_c" but are different inputs:
// neither becomes a fan-in group.
TEST_F(ZQRGenDataFlow, TargetsSharingAKeyAreNoFanIn) {
  std::string tasks =
      "<ACTIVITY OID=\"ACTIVITY43\" NAME=\"a_b\" PROGRAM=\"PX\" PROGRAMID=\"PROGRAM50\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
      "<ACTIVITY OID=\"ACTIVITY44\" NAME=\"a\" PROGRAM=\"PY\" PROGRAMID=\"PROGRAM60\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>";
  std::string programs =
      "<PROGRAM OID=\"PROGRAM50\" NAME=\"PX\"><INBOX><PARAM OID=\"PARAM51\" NAME=\"c\" TYPE=\"String\"/></INBOX></PROGRAM>"
      "<PROGRAM OID=\"PROGRAM60\" NAME=\"PY\"><INBOX><PARAM OID=\"PARAM61\" NAME=\"b_c\" TYPE=\"String\"/></INBOX></PROGRAM>";
  // Each target has exactly one source. Counting bindings by key text alone would find two under
  // a_b_c and wrongly make a group.
  Load(Doc(Bind("BIND1", TA, TaY, "ACTIVITY43", "PARAM51") + Bind("BIND2", TB, TbZ, "ACTIVITY44", "PARAM61"), tasks,
           programs));
  TZQRGeneratorDFW dfw;
  auto p = Process("P");
  dfw.SetProcess(p.get());
  EXPECT_EQ(dfw.GenWhiteboard(), "\"p\", \"r\"");
  EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID("ACTIVITY43")), "c = ta.y");
  EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID("ACTIVITY44")), "b_c = tb.z");
  EXPECT_EQ(dfw.GenTaskStores(model.FindNodeByOID(TA)), "");
}

// Two fan-in groups whose keys meet ("a_b"."c" and "a"."b_c"), or a group
// whose key is a process parameter's name: each keeps a variable of its own,
// the later one numbered.
TEST_F(ZQRGenDataFlow, ClashingWhiteboardNamesAreMadeDistinct) {
  std::string tasks =
      "<ACTIVITY OID=\"ACTIVITY43\" NAME=\"a_b\" PROGRAM=\"PX\" PROGRAMID=\"PROGRAM50\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
      "<ACTIVITY OID=\"ACTIVITY44\" NAME=\"a\" PROGRAM=\"PY\" PROGRAMID=\"PROGRAM60\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>";
  std::string programs =
      "<PROGRAM OID=\"PROGRAM50\" NAME=\"PX\"><INBOX><PARAM OID=\"PARAM51\" NAME=\"c\" TYPE=\"String\"/></INBOX></PROGRAM>"
      "<PROGRAM OID=\"PROGRAM60\" NAME=\"PY\"><INBOX><PARAM OID=\"PARAM61\" NAME=\"b_c\" TYPE=\"String\"/></INBOX></PROGRAM>";
  {
    // Both targets now have two sources each, giving two real groups whose keys are both a_b_c.
    Load(Doc(Bind("BIND1", TA, TaY, "ACTIVITY43", "PARAM51") + Bind("BIND2", TB, TbZ, "ACTIVITY43", "PARAM51") +
                 Bind("BIND3", TA, TaY, "ACTIVITY44", "PARAM61") + Bind("BIND4", TB, TbZ, "ACTIVITY44", "PARAM61"),
             tasks, programs));
    TZQRGeneratorDFW dfw;
    auto p = Process("P");
    dfw.SetProcess(p.get());
    // The group met first in the document, that of BIND1 and BIND2, keeps the plain key, and the
    // second gets the suffix _2.
    EXPECT_EQ(dfw.GenWhiteboard(), "\"a_b_c\", \"a_b_c_2\", \"p\", \"r\"");
    EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID("ACTIVITY43")), "c = WB.a_b_c");
    EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID("ACTIVITY44")), "b_c = WB.a_b_c_2");
    // The output y of ta belongs to both groups, so it is stored twice, once per variable.
    EXPECT_EQ(dfw.GenTaskStores(model.FindNodeByOID(TA)), "y > a_b_c, y > a_b_c_2");
    EXPECT_EQ(dfw.GenTaskStores(model.FindNodeByOID(TB)), "z > a_b_c, z > a_b_c_2");
    // The same names again: they follow the document, not the run.
    EXPECT_EQ(dfw.GenWhiteboard(), "\"a_b_c\", \"a_b_c_2\", \"p\", \"r\"");
  }
  {
    // A process input named as the key, in another letter case.
    auto l = Run(Doc(Bind("BIND1", TA, TaY, TC, TcX) + Bind("BIND2", TB, TbZ, TC, TcX), "", "",
                     "<PARAM OID=\"PARAM1\" NAME=\"TC_x\" TYPE=\"String\"/>"));
    // TC_x and tc_x count as the same name although their case differs, so the process parameter
    // keeps its name and the group moves to tc_x_2.
    EXPECT_EQ(l.Whiteboard, "\"r\", \"TC_x\", \"tc_x_2\"");
    EXPECT_EQ(l.In[2], "x = WB.tc_x_2");
    EXPECT_EQ(l.Store[0], "y > tc_x_2");
    EXPECT_EQ(l.Store[1], "z > tc_x_2");
  }
}

// The document is loaded and has a binding, so the empty results come only from no process being
// set.
TEST_F(ZQRGenDataFlow, NothingWithoutAProcess) {
  Load(Doc(Bind("BIND1", TA, TaY, TC, TcX)));
  TZQRGeneratorDFW dfw;
  EXPECT_EQ(dfw.GenWhiteboard(), "");
  EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID(TC)), "");
  EXPECT_EQ(dfw.GenTaskStores(model.FindNodeByOID(TA)), "");
  EXPECT_EQ(dfw.GenProcessStores(), "");
  auto p = Process("P");
  dfw.SetProcess(p.get());
  // Detaching must also drop whatever was set up for P, so the generator answers as if it had
  // never had a process.
  dfw.SetProcess(nullptr);
  EXPECT_EQ(dfw.GenTaskInputs(model.FindNodeByOID(TC)), "");
}

// Another language from the same decisions: every hook is used.
class TBracketDFW : public TZQRGeneratorDFW {
public:
  // The separator is a setting rather than a hook; it joins the entries of every list, the
  // whiteboard included.
  TBracketDFW() { SetSeparator("; "); }
  // Joining with a dollar sign makes group names easy to tell from the default underscore form, as
  // in tc$x.
  std::string KeyName(TZQRBinding *, const std::string &t, const std::string &p) override { return t + "$" + p; }
  std::string ConstInput(TZQRBinding *b, const std::string &p) override {
    return "const " + p + " <- " + b->GetConstValue();
  }
  std::string TaskInput(TZQRBinding *, const std::string &t, const std::string &a, const std::string &b,
                        const std::string &c) override {
    return "in " + t + "." + a + " <- " + b + "." + c;
  }
  // Receives the target's task and parameter, not the variable's name, so the text shows tc.x and
  // not tc$x.
  std::string WhiteboardInput(TZQRBinding *, const std::string &t, const std::string &p) override {
    return "wbin " + t + "." + p;
  }
  std::string Store(TZQRBinding *, const std::string &s, const std::string &a, const std::string &b,
                    const std::string &c) override {
    return "st " + s + "." + a + " -> " + b + "." + c;
  }
  std::string WhiteboardStore(TZQRBinding *, const std::string &s, const std::string &sp, const std::string &t,
                              const std::string &p) override {
    return "wbst " + s + "." + sp + " -> " + t + "." + p;
  }
  std::string QuoteName(const std::string &n) override { return "[" + n + "]"; }
  std::string ProcessStore(TZQRBinding *, const std::string &s, const std::string &d) override {
    return "ps " + s + " -> " + d;
  }
};

// Both inputs of tc are groups here: x is fed by ta and tb, w by a constant and ta.
TEST_F(ZQRGenDataFlow, HooksOfASubclass) {
  TBracketDFW dfw;
  auto l = Run(Doc("<CONST OID=\"CONST5\" NAME=\"7\"/>" + Bind("BIND1", TA, TaY, TC, TcX) +
                       Bind("BIND2", TB, TbZ, TC, TcX) + Bind("BIND3", "_CONST_", "CONST5", TC, TcW) +
                       Bind("BIND4", TC, TcV, "PROC1", "PARAM2") + Bind("BIND5", "PROC1", "PARAM1", "PROC1", "PARAM2") +
                       Bind("BIND6", TA, TaY, TC, TcW)),
               &dfw);
  EXPECT_EQ(l.Whiteboard, "[p]; [r]; [tc$w]; [tc$x]");
  // A constant counts as a member of the group for w, but no task can store it, so tc lists it
  // beside its whiteboard read.
  EXPECT_EQ(l.In[2], "const w <- 7; wbin tc.w; wbin tc.x");
  // The store for x precedes the one for w, following BIND1 and BIND6 in the document and not the
  // alphabet.
  EXPECT_EQ(l.Store[0], "wbst ta.y -> tc.x; wbst ta.y -> tc.w");
  EXPECT_EQ(l.Store[1], "wbst tb.z -> tc.x");
  // A store into a process output goes through the plain Store hook, with PROC as the destination,
  // even though r has a second source in BIND5.
  EXPECT_EQ(l.Store[2], "st tc.v -> PROC.r");
  EXPECT_EQ(l.ProcessStores, "ps p -> r");
}

// The generator resolves bindings without writing to the document; on
// request it leaves SRC and DEST filled for a caller that reads them.
TEST_F(ZQRGenDataFlow, DerivedEndsOnlyOnRequest) {
  Load(Doc(Bind("BIND1", TA, TaY, TC, TcX) + Bind("BIND2", "ACTIVITY99", TaY, TC, TcW)));
  auto p = Process("P");
  // A pugixml node is a handle into the document, so attributes the generator writes later are
  // visible through it.
  pugi::xml_node b1 = model.FindNodeByOID("BIND1");
  pugi::xml_node b2 = model.FindNodeByOID("BIND2");
  TZQRGeneratorDFW dfw;
  dfw.SetProcess(p.get());
  // Called only for its effect on the document; the text it returns does not matter here.
  dfw.GenWhiteboard();
  // This check has to come before SetFillEnds, because the next run writes the attribute into the
  // same document.
  EXPECT_FALSE(b1.attribute("SRC"));
  dfw.SetFillEnds(true);
  dfw.GenWhiteboard();
  // Each end is written as owner, parameter and type, separated by colons.
  EXPECT_STREQ(b1.attribute("SRC").value(), "ta:y:String");
  EXPECT_STREQ(b1.attribute("DEST").value(), "tc:x:String");
  // One that does not resolve gets none, so it stays unresolved.
  EXPECT_FALSE(b2.attribute("SRC"));
  EXPECT_FALSE(b2.attribute("DEST"));
}

} // namespace
