// The ZQR document, its element classes and the hooks they call.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "model/base/dbg.h"

#include "test_zqr_support.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- document

TEST_F(ZQRTest, EmptyDocumentHasTheThreeContainers) {
  // The whole text is compared, so the order of the three containers, their empty-tag form and the
  // absence of a MAXID on a new document are all part of the contract.
  EXPECT_EQ(model.GetXML(), std::string(XMLHeader) +
                                "<ZQR VER=\"1.0\"><PROCS/><PROGRAMS/><RESOURCES/></ZQR>");
  pugi::xml_node zqr = model.DocumentElement();
  int children = 0;
  // Siblings of every node type are counted, so a stray comment or text node under the root would
  // also break the count of three.
  for (auto c = zqr.first_child(); c; c = c.next_sibling()) ++children;
  EXPECT_EQ(children, 3);
  EXPECT_EQ(std::string(zqr.attribute("VER").value()), "1.0");
  EXPECT_FALSE(model.GetModified());
}

// A MAXID that cannot give fresh identities is raised above the largest OID
// number when the document loads, with one line in the debug log.
TEST_F(ZQRTest, LoadRaisesAMaxIDThatWouldReuseIdentities) {
  // One row gives the stored MAXID, the OID put on the VIEW, the counter expected after loading
  // and whether the load has to change it. The ACTIVITY in the text carries VIEW7 in each row, so
  // 7 is in use even where the VIEW's own number is out of range.
  struct Case {
    const char *maxid; // nullptr: no MAXID attribute
    std::string largestOID;
    int expected;
    bool mended;
  };
  // Declared before the table because two rows keep last.c_str(), which is valid only while this
  // string lives unchanged.
  const std::string last = std::to_string(std::numeric_limits<int>::max());
  // The counter must be a readable number above the largest one in use and below the top of the
  // int range. With 7 in use, "7" becomes 8, "8" and "500" stay, and "-3", "abc" and a counter
  // already at the top all become 8.
  const Case cases[] = {
      {nullptr, "VIEW7", 8, true},           {"abc", "VIEW7", 8, true},
      {"99999999999", "VIEW7", 8, true},     {"5", "VIEW7", 8, true},
      {"7", "VIEW7", 8, true},               {"-3", "VIEW7", 8, true},
      {last.c_str(), "VIEW7", 8, true},      {"8", "VIEW7", 8, false},
      {"500", "VIEW7", 500, false},          {"2", "VIEW007x", 8, true},
      // A number beyond the range can never be drawn, so it does not count.
      {"8", "VIEW99999999999", 8, false},
      // Nothing is above the end of the range: drawing starts again at 0.
      {last.c_str(), "VIEW" + last, 0, true},
  };
  for (const Case &c : cases) {
    // A null maxid leaves the attribute out altogether, which is a different case from one that is
    // present but unreadable. Both OIDs start with VIEW although one sits on an ACTIVITY, so it is
    // the OID text that counts and not the element's tag.
    std::string body = std::string("<ZQR VER=\"1.0\"") + (c.maxid ? std::string(" MAXID=\"") + c.maxid + "\"" : "") +
                       "><PROCS><PROC OID=\"PROC1\" NAME=\"P\"><VIEWS><VIEW OID=\"" + c.largestOID +
                       "\" NAME=\"DataFlow\"/></VIEWS><TASKS><ACTIVITY OID=\"VIEW7\" NAME=\"T\"/></TASKS></PROC>"
                       "</PROCS><PROGRAMS/><RESOURCES/></ZQR>";
    // The log keeps its lines from one row to the next, so without this an earlier row's "Mended
    // MAXID" line would be counted again.
    Dbg().Clear();
    ASSERT_TRUE(model.SetXMLText(body)) << body;
    EXPECT_EQ(model.GetMaxID(), c.expected) << body;
    auto lines = Dbg().Lines();
    // The call to rfind with position 0 is a prefix test. Exactly one line is wanted for a mended
    // row and none for a row whose counter was usable, so a load that logs twice fails as well.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("Mended MAXID", 0) == 0; }),
              c.mended ? 1 : 0)
        << body;
    // The draw uses the same VIEW prefix as the OIDs in the text, so a counter set too low would
    // show as a clash. It matters most in the last row, where the counter restarts at 0 although 7
    // and the largest int are both taken.
    std::string fresh = model.DrawNewOID("VIEW");
    EXPECT_FALSE(model.FindNodeByOID(fresh)) << fresh << " is in use in " << body;
  }
}

TEST_F(ZQRTest, FileWithAnUnreadableMaxIDGetsFreshIdentities) {
  // The process id in the name keeps test runs that go on at the same time from writing and
  // removing each other's file.
  fs::path file = fs::temp_directory_path() / ("vdr_maxid_" + std::to_string(getpid()) + ".qvl");
  {
    // The stream lives in its own block so that it is flushed and closed before LoadFromFile opens
    // the same path.
    std::ofstream out(file, std::ios::binary);
    out << "<ZQR VER=\"1.0\" MAXID=\"abc\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\"><VIEWS><VIEW OID=\"VIEW0\" "
           "NAME=\"DataFlow\"/></VIEWS><TASKS><ACTIVITY OID=\"ACTIVITY1\" NAME=\"T\"/></TASKS></PROC></PROCS></ZQR>";
  }
  ASSERT_TRUE(model.LoadFromFile(file.string()));
  fs::remove(file);
  // The numbers in use are 0 from VIEW0 and 1 from ACTIVITY1. They share one counter across
  // prefixes, so the first free value is 2.
  EXPECT_EQ(model.GetMaxID(), 2);
  EXPECT_FALSE(model.GetModified()) << "a mended counter is no edit of the user's";
  // A new process's views must not take VIEW0 again.
  auto process = NewProcess("Q");
  // The set shows a repeated OID by refusing the insertion. This works on the whole document only
  // because the loaded process P has no system interfaces: their OIDs are fixed, so two processes
  // that both had them would give duplicates here.
  std::set<std::string> oids;
  std::vector<pugi::xml_node> all;
  AppendElementsPostOrder(model.DocumentElement(), all);
  for (pugi::xml_node n : all) {
    // pugixml returns an empty string for a missing attribute, so containers and other elements
    // without an OID are skipped instead of being reported as duplicates of each other.
    const char *oid = n.attribute("OID").value();
    if (*oid) {
      EXPECT_TRUE(oids.insert(oid).second) << oid;
    }
  }
}

TEST_F(ZQRTest, RegistrationIsIdempotentAndCoversTheDesignTags) {
  // Two calls in a row show that registering a tag again is accepted, so code that needs the
  // classes can call this without knowing whether someone has done so before.
  EXPECT_NO_THROW(RegisterDataClasses());
  EXPECT_NO_THROW(RegisterDataClasses());
  // Each tag is paired with a test on the runtime type of its wrapper. A dynamic_cast also accepts
  // a class derived from the one named, so a tag may be moved to a subclass without a change here,
  // but not to an unrelated class.
  const std::vector<std::pair<std::string, std::function<bool(TDataObject *)>>> table = {
      {"ZQR", [](TDataObject *o) { return dynamic_cast<TRootDataObject *>(o) != nullptr; }},
      {"PARAM", [](TDataObject *o) { return dynamic_cast<TZQRParameter *>(o) != nullptr; }},
      {"BIND", [](TDataObject *o) { return dynamic_cast<TZQRBinding *>(o) != nullptr; }},
      {"BINDACTION", [](TDataObject *o) { return dynamic_cast<TZQRBindingAction *>(o) != nullptr; }},
      {"METHOD", [](TDataObject *o) { return dynamic_cast<TZQRAccessMethod *>(o) != nullptr; }},
      {"ACTIVITY", [](TDataObject *o) { return dynamic_cast<TZQRActivity *>(o) != nullptr; }},
      {"SUBPROC", [](TDataObject *o) { return dynamic_cast<TZQRSubProcess *>(o) != nullptr; }},
      {"PROC", [](TDataObject *o) { return dynamic_cast<TZQRProcess *>(o) != nullptr; }},
      {"PROGRAM", [](TDataObject *o) { return dynamic_cast<TZQRProgram *>(o) != nullptr; }},
      {"VIEW", [](TDataObject *o) { return dynamic_cast<TZQRView *>(o) != nullptr; }},
      {"RBOX", [](TDataObject *o) { return dynamic_cast<TRefBoxObject *>(o) != nullptr; }},
      {"ELEMENTGROUP", [](TDataObject *o) { return dynamic_cast<TGroupBoxObject *>(o) != nullptr; }},
      {"ARROW", [](TDataObject *o) { return dynamic_cast<TArrowObject *>(o) != nullptr; }},
      {"TBOX", [](TDataObject *o) { return dynamic_cast<TTextBoxObject *>(o) != nullptr; }},
      {"CONST", [](TDataObject *o) { return dynamic_cast<TZQRConst *>(o) != nullptr; }},
      {"HOST", [](TDataObject *o) { return dynamic_cast<TZQRHost *>(o) != nullptr; }},
      {"GROUP", [](TDataObject *o) { return dynamic_cast<TZQRGroup *>(o) != nullptr; }},
      {"RES", [](TDataObject *o) { return dynamic_cast<TZQRGroupItem *>(o) != nullptr; }},
      {"SYSINTF", [](TDataObject *o) { return dynamic_cast<TZQRSystemInterface *>(o) != nullptr; }},
  };
  for (auto &[tag, isRight] : table) {
    // The wrapper is made from the model and the tag alone, with no element passed in, so only the
    // choice of class is tested.
    TDataObjectPtr w = CreateDataObjectForTag(&model, tag);
    ASSERT_NE(w, nullptr) << tag;
    EXPECT_TRUE(isRight(w.get())) << tag;
  }
}

TEST_F(ZQRTest, RootRoutesTopLevelElementsToTheirContainers) {
  // Hosts and groups share RESOURCES, while processes and programs each have a container of their
  // own. The parent's name is read from the document, so the test sees where the element really
  // went.
  for (auto [tag, container] : std::vector<std::pair<std::string, std::string>>{
           {"PROC", "PROCS"}, {"PROGRAM", "PROGRAMS"}, {"HOST", "RESOURCES"}, {"GROUP", "RESOURCES"}}) {
    TDataObjectPtr child = Root()->AddChild(tag);
    ASSERT_NE(child, nullptr) << tag;
    EXPECT_EQ(std::string(child->Node().parent().name()), container) << tag;
  }
  EXPECT_EQ(Root()->ContainerForTag("PROC"), "PROCS");
  EXPECT_EQ(Root()->ContainerForTag("PROGRAM"), "PROGRAMS");
  // The answer for HOST is empty although AddChild above puts a HOST under RESOURCES. An empty
  // container name therefore does not mean that the root refuses the tag, and a caller must not
  // read it that way.
  EXPECT_EQ(Root()->ContainerForTag("HOST"), "");
}

TEST_F(ZQRTest, RootWrapperFollowsTheDocumentAndNewFiresOnce) {
  // This raw pointer is held across a load on purpose: code that has kept the root wrapper must
  // still see the current document afterwards.
  TRootDataObject *kept = Root();
  int fired = 0;
  TRootDataObject *seen = nullptr;
  model.OnNewDocument = [&](TZQRDataModel *m, TRootDataObject *r) {
    EXPECT_EQ(m, &model);
    seen = r;
    ++fired;
  };
  // The text has no PROGRAMS or RESOURCES container, so the load must also accept a document with
  // only part of the structure.
  ASSERT_TRUE(model.SetXMLText("<ZQR VER=\"1.0\" MAXID=\"7\"><PROCS><PROC OID=\"PROC3\" NAME=\"P\"/></PROCS></ZQR>"));
  EXPECT_EQ(fired, 0) << "a load is no new document";
  // Comparing nodes shows that the wrapper points into the new tree. A wrapper left on the old
  // root would hold a handle to a tree that the load has replaced.
  EXPECT_EQ(Root()->Node(), model.DocumentElement());
  EXPECT_EQ(Root()->ChildCount("PROCS"), 1);
  EXPECT_EQ(kept, Root()) << "the wrapper is rebound in place";
  EXPECT_EQ(kept->Model(), &model);
  model.New();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen, Root());
  EXPECT_EQ(Root()->Node(), model.DocumentElement());
  // The process loaded above is gone, so New replaces the content and does not merely announce a
  // new document.
  EXPECT_EQ(Root()->ChildCount("PROCS"), 0);
}

TEST_F(ZQRTest, CodeExportsGoThroughTheRegisteredGenerator) {
  EXPECT_EQ(model.GetZQRCode(), "") << "no generator registered";
  std::vector<int> sections;
  // The section number is the only thing that tells the four exports apart: 0 is the whole
  // document, 1 the programs, 2 the processes and 3 the resources. The text the generator returns
  // is passed back unchanged.
  SetZQRCodeGenerator([&](TRootDataObject *root, int section) {
    EXPECT_EQ(root->Node(), model.DocumentElement());
    sections.push_back(section);
    return "code" + std::to_string(section);
  });
  EXPECT_EQ(model.GetZQRCode(), "code0");
  EXPECT_EQ(model.GetProgramsZQRCode(), "code1");
  EXPECT_EQ(model.GetProcessesZQRCode(), "code2");
  EXPECT_EQ(model.GetResourcesZQRCode(), "code3");
  // The generator is set through a free function and not on the model, so it would outlive this
  // test. It captures local variables by reference, which a later call would find destroyed.
  SetZQRCodeGenerator(nullptr);
  EXPECT_EQ(sections, (std::vector<int>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------- shared routines

TEST(ZQRRoutines, ListTypesCustomConditionsAndBooleanTexts) {
  // A row gives a text and the answers of both predicates, though the two are unrelated: the first
  // reads the text as a type name, the second as a condition.
  struct Case {
    std::string text;
    bool list;
    bool custom;
  };
  // A list type needs both brackets, but their order is not looked at, so "]Int[" counts and
  // "String[" does not. A condition is custom unless it is empty or the word true in any mix of
  // cases; the text is not trimmed, so "True " with its trailing blank is custom.
  const Case cases[] = {
      {"String[]", true, true}, {"]Int[", true, true},   {"String[", false, true},
      {"String", false, true},  {"", false, false},      {"true", false, false},
      {"TRUE", false, false},   {"True ", false, true}, {"finished(A)", false, true},
  };
  for (auto &c : cases) {
    EXPECT_EQ(IsListTypeText(c.text), c.list) << c.text;
    EXPECT_EQ(IsCustomCondition(c.text), c.custom) << c.text;
  }
  EXPECT_STREQ(BoolText(false), "No");
  EXPECT_STREQ(BoolText(true), "Yes");
}

// ---------------------------------------------------------------- descriptions

TEST_F(ZQRTest, Descriptions) {
  auto process = NewProcess("Orders");
  auto program = factory.NewProgram(Root(), "Convert");
  auto activity = factory.NewActivity(process.get(), "Step", "Convert");
  // The sub-process calls the very process it belongs to. Its description and key use only names,
  // so the loop in the references does no harm.
  auto sub = factory.NewSubProcess(process.get(), "Call", "Orders");
  auto in = factory.AddParam(program.get(), "INBOX", "file", "String", "");
  auto out = factory.AddParam(process.get(), "OUTBOX", "result", "String", "");
  auto method = As<TZQRAccessMethod>(program->AddChild("ACCESS"));
  method->SetStr("RES", "alpha");
  auto sysintf = process->FindSystemInterface("_A_");
  // This parameter belongs to a system interface and not to a process or program. That is why its
  // description below ends after the name, with no "of ..." part.
  auto sysParam = As<TZQRParameter>(sysintf->FindChildByName("INBOX", "PARAM", "host"));
  // The ends are described as "A.x" and "B.y" although the source task is called Step. The texts
  // come from the checker's resolution of the binding and not from the names of the elements given
  // here.
  auto binding = factory.NewBinding(process.get(), activity->GetOID(), "PARAM1", sub->GetOID(), "PARAM2");
  auto view = process->FindView("DataFlow");

  // The table holds raw pointers, so the owning variables above must stay alive until the loop is
  // done.
  const std::vector<std::pair<TDataObject *, std::string>> table = {
      {process.get(), "Process \"Orders\""},
      {program.get(), "Program \"Convert\""},
      {activity.get(), "Activity \"Step\" of Process \"Orders\""},
      {sub.get(), "SubProcess \"Call\" of Process \"Orders\""},
      {in.get(), "Input Parameter \"file\" of Program \"Convert\""},
      {out.get(), "Output Parameter \"result\" of Process \"Orders\""},
      {sysParam.get(), "Input Parameter \"host\""},
      {method.get(), "Access Method \"alpha\" of Program \"Convert\""},
      {binding.get(), "Data flow connection from \"A.x\" to \"B.y\" of Process \"Orders\""},
      {view.get(), "View \"DataFlow\" of Process \"Orders\""},
  };
  for (auto &[object, text] : table) {
    ASSERT_NE(object, nullptr) << text;
    EXPECT_EQ(object->GetDescription(), text);
  }
  EXPECT_EQ(process->GetKey(), "Orders");
  // The keys of both kinds of task join the task's own name and the name of what it runs with a
  // colon, so two tasks with one name but different targets have different keys.
  EXPECT_EQ(activity->GetKey(), "Step:Convert");
  EXPECT_EQ(sub->GetKey(), "Call:Orders");
  EXPECT_EQ(checker.Named("SolveBinding").size(), 1u) << "the binding's description resolves its ends";
}

// ---------------------------------------------------------------- defaults

TEST_F(ZQRTest, DefaultsTellMissingFromEmpty) {
  // Each element has an attribute missing, empty or set, which is the difference under test. MAXID
  // 20 is above the largest number, 7, so the load has no reason to touch it.
  ASSERT_TRUE(model.SetXMLText(
      "<ZQR VER=\"1.0\" MAXID=\"20\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\">"
      "<TASKS><SUBPROC OID=\"SUBPROC2\" NAME=\"missing\"/><SUBPROC OID=\"SUBPROC3\" NAME=\"empty\" RGROUP=\"\"/>"
      "<SUBPROC OID=\"SUBPROC4\" NAME=\"set\" RGROUP=\"grid\" REMOTE=\"YES\"/></TASKS>"
      "<DATAFLOW><BINDACTION OID=\"BINDACTION5\"/>"
      "<BINDACTION OID=\"BINDACTION6\" RGROUP=\"\" SPLIT=\"\" PARALLEL=\"false\" XMLSPLIT=\"true\"/></DATAFLOW>"
      "</PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM7\" NAME=\"G\"/></PROGRAMS></ZQR>"));
  // Goes from the OID to the node, then to the wrapper and its class. The elements come from text
  // here, so there is no factory result to hold on to.
  auto sub = [&](const char *oid) { return As<TZQRSubProcess>(model.ObjectForNode(model.FindNodeByOID(oid))); };
  auto action = [&](const char *oid) {
    return As<TZQRBindingAction>(model.ObjectForNode(model.FindNodeByOID(oid)));
  };
  // A sub-process task reads "__isd__" whenever its group is empty.
  EXPECT_EQ(sub("SUBPROC2")->GetRGroup(), "__isd__");
  EXPECT_EQ(sub("SUBPROC3")->GetRGroup(), "__isd__");
  EXPECT_EQ(sub("SUBPROC4")->GetRGroup(), "grid");
  EXPECT_FALSE(sub("SUBPROC2")->GetRemote());
  // REMOTE is written as YES, while PARALLEL and XMLSPLIT are written as true and false, so these
  // readers must cope with more than one spelling of a boolean.
  EXPECT_TRUE(sub("SUBPROC4")->GetRemote());
  // A binding action's defaults apply only when the attribute is missing.
  auto missing = action("BINDACTION5");
  auto empty = action("BINDACTION6");
  EXPECT_EQ(missing->GetRGroup(), "__isd__");
  EXPECT_EQ(empty->GetRGroup(), "");
  // A missing SPLIT reads as one blank, and an empty one stays empty. Code that drops empty
  // attributes would silently turn the second case into the first, and the same goes for RGROUP.
  EXPECT_EQ(missing->GetSplit(), " ");
  EXPECT_EQ(empty->GetSplit(), "");
  // PARALLEL is true when missing, unlike the other flags of a binding action, which are false.
  // Turning it off therefore has to be written out, as in BINDACTION6.
  EXPECT_TRUE(missing->GetParallel());
  EXPECT_FALSE(empty->GetParallel());
  EXPECT_FALSE(missing->GetXMLSplit());
  EXPECT_TRUE(empty->GetXMLSplit());
  EXPECT_FALSE(missing->GetRemoteSP());
  EXPECT_FALSE(missing->GetShowBox());
  missing->SetRGroup("farm");
  EXPECT_EQ(missing->GetRGroup(), "farm");

  auto process = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC1")));
  EXPECT_TRUE(process->GetExecutable()) << "EXECUTABLE is true when missing";
  EXPECT_EQ(process->GetExecutableText(), "Yes");
  process->SetExecutable(false);
  EXPECT_EQ(process->GetExecutableText(), "No");

  auto program = As<TZQRProgram>(model.ObjectForNode(model.FindNodeByOID("PROGRAM7")));
  EXPECT_EQ(program->GetRestart(), 0);
  EXPECT_EQ(program->GetRestartText(), "not-restartable");
  // Two values have words of their own: -1 is "unlimited" and 0 is "not-restartable", which is
  // also what a missing attribute gives. Other counts are put before "times" with no singular
  // form, so 1 reads "1 times".
  for (auto [n, text] : std::vector<std::pair<int, std::string>>{
           {-1, "unlimited"}, {0, "not-restartable"}, {1, "1 times"}, {3, "3 times"}}) {
    program->SetRestart(n);
    EXPECT_EQ(program->GetRestartText(), text);
  }
}

TEST_F(ZQRTest, CreationDefaults) {
  auto process = NewProcess();
  auto program = factory.NewProgram(Root());
  auto activity = factory.NewActivity(process.get());
  // The argument is the container's name, not the element's tag. AddChild picks the child class
  // that belongs in it, here an access method and on the next line a parameter.
  auto method = As<TZQRAccessMethod>(program->AddChild("ACCESS"));
  auto param = As<TZQRParameter>(program->AddChild("INBOX"));
  auto action = factory.NewBindingAction(process.get());
  auto c = factory.NewConst(process.get(), "http://x:80/");

  EXPECT_EQ(activity->GetActivator(), "initial(STARTUP)");
  EXPECT_EQ(activity->GetCondition(), "TRUE");
  EXPECT_EQ(activity->GetMerge(), 0);
  EXPECT_EQ(method->GetSystem(), "UNIX");
  // The command is left out altogether, not stored as an empty text, and still reads as empty.
  EXPECT_FALSE(method->Has("CMD"));
  EXPECT_EQ(method->GetCommand(), "");
  EXPECT_EQ(method->GetResource(), "");
  EXPECT_EQ(std::string(method->Node().parent().name()), "ACCESS");
  EXPECT_EQ(param->GetType(), "String");
  EXPECT_EQ(std::string(param->Node().parent().name()), "INBOX");
  EXPECT_EQ(std::string(action->Node().parent().name()), "DATAFLOW");
  // In pugixml a step past the last attribute gives a null handle, so equality means that nothing
  // follows the first one. This matters because the defaults of a binding action apply only to
  // missing attributes: writing an empty RGROUP at creation would hide "__isd__".
  EXPECT_EQ(action->Node().first_attribute().next_attribute(), pugi::xml_attribute())
      << "a new binding action carries only its OID";
  EXPECT_EQ(c->GetValue(), "http://x:80/");
  EXPECT_EQ(c->GetName(), "http://x:80/");
}

// ---------------------------------------------------------------- system interfaces

TEST_F(ZQRTest, NewProcessHasItsViewsAndSystemInterfaces) {
  auto process = NewProcess();
  std::vector<std::string> views;
  // Names are gathered in document order, so the comparison also fixes that the control-flow view
  // comes before the data-flow view.
  for (auto v : process->ChildNodes("VIEWS", "VIEW")) views.push_back(v.attribute("NAME").value());
  EXPECT_EQ(views, (std::vector<std::string>{"ControlFlow", "DataFlow"}));
  auto dataflow = process->FindView("DataFlow");
  // Only the data-flow view gets process boxes, set up by the checker.
  ASSERT_EQ(checker.Named("SetupProcessBoxes").size(), 1u);
  auto boxes = dataflow->ChildNodes("BOXES", "RBOX");
  ASSERT_EQ(boxes.size(), 1u);
  // The call names the box first and then the process, which ties the one box found in the view to
  // the process just created.
  EXPECT_EQ(checker.Named("SetupProcessBoxes")[0],
            "SetupProcessBoxes " + GetStrAttr(boxes[0], "OID") + " " + process->GetOID());
  EXPECT_EQ(process->FindView("ControlFlow")->ChildCount("BOXES"), 0);

  struct Expect {
    const char *oid;
    std::vector<std::string> in, out;
  };
  // Order counts, since the names are compared as vectors in document order. Names are unique only
  // within one box: "priority" is both an input and an output of _SP_ and _A_, so a lookup has to
  // give the box as well.
  const Expect expected[] = {
      {"_P_", {"ID", "process_id", "instance_id", "task_id", "priority"}, {}},
      {"_SP_",
       {"priority", "procname"},
       {"cputime", "realtime", "numrestarts", "priority", "ID", "process_id", "instance_id", "task_id"}},
      {"_A_",
       {"priority", "Program", "host", "stdin"},
       {"cputime", "realtime", "numrestarts", "priority", "stdout", "stderr", "host", "retval", "ID", "process_id",
        "instance_id", "task_id"}},
  };
  auto interfaces = process->ChildNodes("SYSDFW", "SYSINTF");
  ASSERT_EQ(interfaces.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GetStrAttr(interfaces[i], "OID"), expected[i].oid);
    auto intf = process->FindSystemInterface(expected[i].oid);
    ASSERT_NE(intf, nullptr) << expected[i].oid;
    // The lookup by OID and the walk over the children must reach the same node, and the index
    // shows that the interfaces stand in the order _P_, _SP_, _A_.
    EXPECT_EQ(intf->Node(), interfaces[i]);
    for (auto [box, names] : {std::pair{"INBOX", expected[i].in}, std::pair{"OUTBOX", expected[i].out}}) {
      std::vector<std::string> got;
      for (auto p : intf->ChildNodes(box, "PARAM")) {
        got.push_back(GetStrAttr(p, "NAME"));
        // The attribute has to exist and be empty. This is stricter than asking for an empty
        // value, and readers that treat missing and empty differently depend on it.
        EXPECT_TRUE(HasAttr(p, "TYPE") && GetStrAttr(p, "TYPE").empty()) << "system parameters have an empty TYPE";
        EXPECT_TRUE(HasAttr(p, "VALUE") && GetStrAttr(p, "VALUE").empty());
      }
      EXPECT_EQ(got, names) << expected[i].oid << " " << box;
    }
  }
  EXPECT_EQ(process->FindSystemInterface("_X_"), nullptr);
  // A second process has its own interfaces under the same fixed OIDs.
  auto other = NewProcess();
  auto a2 = other->FindSystemInterface("_A_");
  ASSERT_NE(a2, nullptr);
  // The first parent is the SYSDFW container and the second the process. Because the OIDs repeat
  // from process to process, a system interface has to be looked up through its process; a search
  // of the whole document could return another one's.
  EXPECT_EQ(a2->Node().parent().parent(), other->Node());
  EXPECT_EQ(process->FindSystemInterface("_A_")->Node().parent().parent(), process->Node());
}

TEST_F(ZQRTest, AddParamReusesAndCreateSystemInterfacesIsRepeatable) {
  auto process = NewProcess();
  auto p = factory.AddParam(process.get(), "INBOX", "orders", "String[]", "a b");
  EXPECT_TRUE(p->IsListType());
  EXPECT_EQ(p->GetValue(), "a b");
  // Box and name identify a parameter, so a second call finds the first one, keeps its OID and
  // overwrites its type. Callers can use AddParam to create or to update without checking first.
  auto again = factory.AddParam(process.get(), "INBOX", "orders", "Integer", "");
  EXPECT_EQ(again->GetOID(), p->GetOID());
  EXPECT_EQ(again->GetType(), "Integer");
  EXPECT_EQ(process->ChildCount("INBOX"), 1);
  // A box name other than INBOX and OUTBOX gives null here, so the result needs a check when the
  // name is not fixed.
  EXPECT_EQ(factory.AddParam(process.get(), "PARAMS", "x", "", ""), nullptr);

  // Any added element, parameter or attribute would lengthen the text, so an equal size is a cheap
  // sign that the second run created nothing.
  size_t before = model.GetXML().size();
  factory.CreateSystemInterfaces(process.get());
  EXPECT_EQ(model.GetXML().size(), before) << "existing interfaces and parameters are reused";
  EXPECT_EQ(process->ChildCount("SYSDFW"), 3);
}

// ---------------------------------------------------------------- hooks

TEST_F(ZQRTest, TaskHooksCallTheChecker) {
  auto process = NewProcess("P");
  auto program = factory.NewProgram(Root(), "Prog");
  auto task = factory.NewActivity(process.get(), "T");
  const std::string t = task->GetOID();
  std::vector<std::pair<int, std::string>> events;
  // The listener records checker.Id of the object, which is "-" for a notice that concerns the
  // whole model and the OID otherwise.
  int id = model.RegisterListener([&](int kind, TDataObject *o) { events.push_back({kind, checker.Id(o)}); });
  // Creating the process, program and task may already have called the checker, so the record is
  // emptied to leave only what the setters below cause.
  checker.Calls.clear();

  task->SetMerge(1);
  EXPECT_EQ(task->GetMerge(), 1);
  task->SetName("U");
  // Setting the same name again still runs the hook, with "U U", and still notifies. Tasks differ
  // in this from program parameters, whose unchanged names are skipped.
  task->SetName("U");
  task->SetProgram("Prog");
  auto explosive = task->GetExplosiveBinding();
  EXPECT_EQ(explosive, nullptr);
  // The condition leaves no trace in either list: no checker call and no notice. Code that shows
  // conditions cannot rely on an event from this setter.
  task->SetCondition("x > 1");
  task->SetActivator("finished(A)");

  // SetMerge, SetName, SetProgram and GetExplosiveBinding each reach the checker, in call order.
  // The activator appears only among the events, and the merge setting only among the calls, so
  // the two lists have to be read together.
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{
                               "UpdateTaskCondition " + t,
                               "TaskNameChanged " + t + " T U",
                               "TaskNameChanged " + t + " U U",
                               "TaskReferenceChanged " + t,
                               "GetExplosiveBinding " + t,
                           }));
  EXPECT_EQ(task->GetProgramID(), program->GetOID());
  // Rename and activator notify the task; relinking notifies the whole model.
  EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{
                        {ntChanged, t}, {ntChanged, t}, {ntChanged, "-"}, {ntChanged, t}}));
  // The listener writes to the local vector by reference, so it must be gone before the test
  // returns.
  model.UnregisterListener(id);
}

TEST_F(ZQRTest, ActivityAndSubProcessReferences) {
  auto process = NewProcess("Main");
  auto called = NewProcess("Called");
  auto program = factory.NewProgram(Root(), "Prog");
  auto activity = factory.NewActivity(process.get(), "A", "Prog");
  auto sub = factory.NewSubProcess(process.get(), "S", "Called");
  // The factory was given only names, so the ids come from looking these up. The program and the
  // called process have to exist before the tasks that refer to them.
  EXPECT_EQ(activity->GetProgramID(), program->GetOID());
  EXPECT_EQ(sub->GetProcessID(), called->GetOID());
  EXPECT_TRUE(activity->IsReferenceTo(program.get()));
  EXPECT_TRUE(sub->IsReferenceTo(called.get()));
  EXPECT_FALSE(sub->IsReferenceTo(process.get()));

  // The referenced element's name wins over the stored name.
  program->SetName("Renamed");
  EXPECT_EQ(activity->GetProgramName(), "Renamed");
  EXPECT_EQ(activity->GetReferenceName(), "Renamed");
  called->SetName("Other");
  EXPECT_EQ(sub->GetProcessName(), "Other");

  // An unknown name empties the id; the name stays as given.
  activity->SetProgram("Nowhere");
  EXPECT_EQ(activity->GetProgramID(), "");
  EXPECT_EQ(activity->GetReference(), nullptr);
  EXPECT_EQ(activity->GetProgramName(), "Nowhere");
  sub->SetProcess("Nothing");
  EXPECT_EQ(sub->GetProcessID(), "");
  EXPECT_EQ(sub->GetProcessName(), "Nothing");

  // The whole OID is matched: a PROC with the program's number is no program.
  std::string number = program->GetOID().substr(std::string("PROGRAM").size());
  // If the program were PROGRAM12, this would store PROC12. A lookup that compared only the number
  // would still find the program. SetStr writes the attribute directly, so the name lookup of
  // SetProgram does not correct it.
  activity->SetStr("PROGRAMID", "PROC" + number);
  EXPECT_EQ(activity->GetReference(), nullptr);
  activity->SetStr("PROGRAMID", process->GetOID());
  EXPECT_EQ(activity->GetReference(), nullptr) << "a process is no program";
  // One more digit turns PROGRAM12 into PROGRAM120, which a comparison of the beginning alone
  // would accept.
  activity->SetStr("PROGRAMID", program->GetOID() + "0");
  EXPECT_EQ(activity->GetReference(), nullptr);
  activity->SetStr("PROGRAMID", program->GetOID());
  ASSERT_NE(activity->GetReference(), nullptr);
  EXPECT_EQ(activity->GetReference()->Node(), program->Node());

  checker.Calls.clear();
  // Name, process name and id are stored together, and the id is taken from the caller instead of
  // being looked up. As neither the rename hook nor the reference hook runs, a caller has to do
  // any upkeep that depends on them.
  sub->SetNameAndProcess("S2", "Main", process->GetOID());
  EXPECT_TRUE(checker.Calls.empty()) << "no hooks";
  EXPECT_EQ(sub->GetName(), "S2");
  EXPECT_EQ(sub->GetProcessName(), "Main");
}

TEST_F(ZQRTest, BindingHooksAndEnds) {
  auto process = NewProcess("P");
  auto binding = factory.NewBinding(process.get(), "ACTIVITY1", "PARAM2", "ACTIVITY3", "PARAM4");
  const std::string b = binding->GetOID();
  checker.Calls.clear();

  // Setting the action and asking for either end's parameter each go to the checker. The two
  // getters are called for that effect alone, so their results are dropped.
  binding->SetAction(1);
  EXPECT_EQ(binding->GetAction(), 1);
  binding->GetSrcParam();
  binding->GetDestParam();
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"BindingActionChanged " + b, "GetBindingSrcParam " + b,
                                                     "GetBindingDestParam " + b}));

  // SRC set and DEST empty: both are rewritten from the resolution.
  checker.Calls.clear();
  binding->SetSrcDest("Old:p:Integer", "");
  // One empty end is enough to have both resolved again, which is why the old "Old:p:Integer" is
  // replaced too. With both ends filled, the second call below returns without asking the checker,
  // so stale ends must be cleared before they can be refreshed.
  binding->UpdateEnds();
  EXPECT_EQ(binding->GetSrc(), "A:x:String");
  EXPECT_EQ(binding->GetDest(), "B:y:String");
  EXPECT_EQ(binding->GetSrcParamName(), "x");
  EXPECT_EQ(binding->GetDestParamName(), "y");
  binding->UpdateEnds();
  EXPECT_EQ(checker.Named("SolveBinding").size(), 1u) << "both ends set: nothing to do";
  binding->ClearEnds();
  EXPECT_EQ(binding->GetSrc(), "");

  struct Case {
    std::string text, task, param, type;
  };
  const Case cases[] = {
      {"A:x:String", "A", "x", "String"},       {"PROC:SYS.ID:", "PROC", "SYS.ID", ""},
      {"A:x:xsd:string", "A", "x", "xsd:string"}, {"CONST:http://h:80:String", "CONST", "http://h:80", "String"},
      {"A:x", "A", "x", ""},                     {"A", "A", "", ""},
      {"", "", "", ""},
  };
  for (auto &c : cases) {
    auto end = TZQRBinding::SplitEnd(c.text);
    EXPECT_EQ(end.Task, c.task) << c.text;
    EXPECT_EQ(end.Param, c.param) << c.text;
    EXPECT_EQ(end.Type, c.type) << c.text;
  }

  // Constants: the source task is "_CONST_" and the parameter the constant's OID.
  auto c = factory.NewConst(process.get(), "42");
  auto fromConst = factory.NewBinding(process.get(), "_CONST_", c->GetOID(), "ACTIVITY3", "PARAM4");
  EXPECT_TRUE(fromConst->IsFromConst());
  EXPECT_FALSE(binding->IsFromConst());
  // The value is found through the constant's OID, which the binding holds as its source
  // parameter. A binding that starts at a task gives an empty text instead.
  EXPECT_EQ(fromConst->GetConstValue(), "42");
  EXPECT_EQ(binding->GetConstValue(), "");

  checker.Calls.clear();
  // The OID is copied first because the element it is read from is gone after the deletion.
  const std::string doomedOid = fromConst->GetOID();
  // DeleteObject is given a variable of the base pointer type. The typed pointer has been moved
  // from and must not be used after this.
  TDataObjectPtr doomed = std::move(fromConst);
  EXPECT_TRUE(model.DeleteObject(doomed));
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"BindingDeleting " + doomedOid}));
}

TEST_F(ZQRTest, ExplosiveBindingGetsItsOptions) {
  auto process = NewProcess();
  auto binding = factory.NewBinding(process.get(), "ACTIVITY1", "PARAM2", "ACTIVITY3", "PARAM4", baExplosive);
  EXPECT_EQ(binding->GetAction(), 1);
  ASSERT_FALSE(binding->GetActionRef().empty());
  // The options are a separate BINDACTION element in the same DATAFLOW container, tied to the
  // binding only by the OID in its action reference. A merge binding, below, gets no such element
  // and leaves the reference empty.
  TDataObjectPtr options = process->FindChildByOID("DATAFLOW", "BINDACTION", binding->GetActionRef());
  ASSERT_NE(options, nullptr);
  auto merge = factory.NewBinding(process.get(), "ACTIVITY3", "PARAM5", "ACTIVITY6", "PARAM7", baMerge);
  EXPECT_EQ(merge->GetActionRef(), "");
}

TEST_F(ZQRTest, ParameterHooks) {
  auto process = NewProcess("P");
  auto program = factory.NewProgram(Root(), "G");
  auto in = factory.AddParam(program.get(), "INBOX", "file", "String", "");
  auto out = factory.AddParam(program.get(), "OUTBOX", "result", "String", "");
  auto procIn = factory.AddParam(process.get(), "INBOX", "order", "String", "");
  checker.Calls.clear();

  // The call carries the program, the parameter, the old name and the new name. The old name has
  // to be read before the new one is stored, since it can no longer be found in the document
  // afterwards.
  in->SetName("path");
  in->SetName("path");    // unchanged: no upkeep
  procIn->SetName("o2");  // not a program's parameter
  out->SetName("res");
  // Four renames give two calls: the repeated name and the process's parameter are left out. An
  // output renamed directly is reported, unlike one renamed through the program's grid.
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"ParameterNameChanged " + program->GetOID() + " " +
                                                     in->GetOID() + " file path",
                                                     "ParameterNameChanged " + program->GetOID() + " " +
                                                         out->GetOID() + " result res"}));

  checker.Calls.clear();
  const std::string inOid = in->GetOID();
  TDataObjectPtr doomed = std::move(in);
  EXPECT_TRUE(model.DeleteObject(doomed));
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"ParameterDeleting " + inOid}));
}

TEST_F(ZQRTest, ProgramGridRenamesRunTheParameterUpkeep) {
  auto program = factory.NewProgram(Root(), "G");
  auto a = factory.AddParam(program.get(), "INBOX", "a", "String", "");
  auto b = factory.AddParam(program.get(), "INBOX", "b", "String", "");
  auto out = factory.AddParam(program.get(), "OUTBOX", "o", "String", "");
  checker.Calls.clear();

  // The index counts from 0 within the box, so 1 is the parameter b. A NAME change in the INBOX
  // has to reach the same upkeep as SetName, which a plain write of the attribute would miss.
  EXPECT_TRUE(program->SetChildAttr("INBOX", "NAME", 1, "beta"));
  EXPECT_EQ(b->GetName(), "beta");
  EXPECT_TRUE(program->SetChildAttr("OUTBOX", "NAME", 0, "omega"));
  EXPECT_TRUE(program->SetChildAttr("INBOX", "TYPE", 0, "Integer"));
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"ParameterNameChanged " + program->GetOID() + " " +
                                                     b->GetOID() + " b beta"}))
      << "only input names are routed";
  EXPECT_EQ(out->GetName(), "omega");
  EXPECT_EQ(a->GetType(), "Integer");

  // The grid's empty last row: no parameter at that index, and no crash.
  checker.Calls.clear();
  // With two inputs the valid indexes are 0 and 1. Both 2 and -1 return false, change nothing and
  // run no hook; in particular, a new parameter is not created for the last row.
  EXPECT_FALSE(program->SetChildAttr("INBOX", "NAME", 2, "new"));
  EXPECT_FALSE(program->SetChildAttr("INBOX", "NAME", -1, "new"));
  EXPECT_TRUE(checker.Calls.empty());
  EXPECT_EQ(program->ChildCount("INBOX"), 2);
}

TEST_F(ZQRTest, ProgramHooks) {
  auto program = factory.NewProgram(Root(), "G");
  const std::string g = program->GetOID();
  checker.Calls.clear();
  program->UpdateCommandParams(true);
  program->UpdateCommandParams(false);
  auto method = As<TZQRAccessMethod>(program->AddChild("ACCESS"));
  // Storing a command does not start the parameter upkeep, even when it holds a name between
  // percent signs. UpdateCommandParams is a separate step that the caller has to take.
  method->SetCommand("run %file%");
  EXPECT_EQ(method->GetCommand(), "run %file%");
  TDataObjectPtr doomed = std::move(program);
  EXPECT_TRUE(model.DeleteObject(doomed));
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"UpdateCommandParams " + g + " true",
                                                     "UpdateCommandParams " + g + " false", "ProgramDeleting " + g}));
}

TEST_F(ZQRTest, DeletingATaskTakesItsBoxesAndBindingsOnly) {
  auto process = NewProcess("P");
  auto a = factory.NewActivity(process.get(), "A");
  auto b = factory.NewActivity(process.get(), "B");
  auto c = factory.NewActivity(process.get(), "C");
  auto cf = process->FindView("ControlFlow");
  auto df = process->FindView("DataFlow");
  // Task A has a box in each view, an arrow to B, one binding leaving it and one entering it. Task
  // B and C have boxes and a binding between them that does not touch A, which shows that the
  // deletion goes no further than it should.
  auto boxA = factory.NewRefBox(cf.get(), a->GetOID(), bkActivity);
  auto boxB = factory.NewRefBox(cf.get(), b->GetOID(), bkActivity);
  auto boxA2 = factory.NewRefBox(df.get(), a->GetOID(), bkActivity);
  auto boxC = factory.NewRefBox(df.get(), c->GetOID(), bkActivity);
  auto arrow = factory.NewArrow(cf.get(), boxA->GetOID(), boxB->GetOID());
  ASSERT_NE(arrow, nullptr);
  auto ab = factory.NewBinding(process.get(), a->GetOID(), "PARAM90", b->GetOID(), "PARAM91");
  auto ca = factory.NewBinding(process.get(), c->GetOID(), "PARAM92", a->GetOID(), "PARAM93");
  auto bc = factory.NewBinding(process.get(), b->GetOID(), "PARAM94", c->GetOID(), "PARAM95");
  // All OIDs needed later are copied now, since reading them from wrappers whose elements have
  // been deleted would give nothing useful.
  const std::string abOid = ab->GetOID(), caOid = ca->GetOID(), bcOid = bc->GetOID();
  const std::string boxAOid = boxA->GetOID(), boxA2Oid = boxA2->GetOID(), arrowOid = arrow->GetOID();
  checker.Calls.clear();

  TDataObjectPtr doomed = std::move(a);
  EXPECT_TRUE(model.DeleteObject(doomed));

  EXPECT_FALSE(model.FindNodeByOID(boxAOid));
  EXPECT_FALSE(model.FindNodeByOID(boxA2Oid));
  EXPECT_FALSE(model.FindNodeByOID(arrowOid)) << "the box's own upkeep took its arrow";
  EXPECT_TRUE(model.FindNodeByOID(boxB->GetOID()));
  EXPECT_TRUE(model.FindNodeByOID(boxC->GetOID()));
  EXPECT_FALSE(model.FindNodeByOID(abOid));
  EXPECT_FALSE(model.FindNodeByOID(caOid));
  EXPECT_TRUE(model.FindNodeByOID(bcOid));
  // Boxes first (with their arrows), then bindings leaving, then entering.
  std::vector<std::string> order;
  // Only the arrow and binding calls are kept, so other calls to the checker may come in between
  // without upsetting the order under test.
  for (auto &call : checker.Calls)
    if (call.rfind("BindingDeleting", 0) == 0 || call.rfind("ArrowCanDelete", 0) == 0) order.push_back(call);
  EXPECT_EQ(order, (std::vector<std::string>{"ArrowCanDelete " + arrowOid, "BindingDeleting " + abOid,
                                             "BindingDeleting " + caOid}));
  EXPECT_EQ(process->ChildCount("TASKS"), 2);
}

TEST_F(ZQRTest, SaveDropsDerivedAttributesWhateverTheChecker) {
  auto process = NewProcess("P");
  auto a = factory.NewActivity(process.get(), "A");
  auto df = process->FindView("DataFlow");
  auto box = factory.NewRefBox(df.get(), a->GetOID(), bkActivity);
  auto inner = As<TRefBoxObject>(box->AddChild("RBOX"));
  auto binding = factory.NewBinding(process.get(), a->GetOID(), "PARAM1", a->GetOID(), "PARAM2");
  // Left behind as if a checker forgot them, some empty, some not.
  box->SetStr("REFNAME", "A");
  // An empty derived attribute has to go as well, so the removal cannot depend on there being a
  // value. This box is nested in another, so the save also has to look below the top-level boxes.
  inner->SetStr("REFNAME2", "");
  binding->SetSrcDest("A:x:String", "");

  fs::path dir = fs::temp_directory_path() / ("zqrsave" + std::to_string(::getpid()));
  fs::create_directories(dir);
  model.SaveAs((dir / "p.qvl").string());
  std::string text = ReadFileText((dir / "p.qvl").string());
  fs::remove_all(dir);
  // REFNAME also matches REFNAME2. The equals sign after SRC and DEST keeps the search from
  // matching longer attribute names that begin the same way.
  for (const char *attr : {"REFNAME", "REFNAME2", "SRC=", "DEST="})
    EXPECT_EQ(text.find(attr), std::string::npos) << attr;
  // The checker is told once for the root and once for the single process. The attributes were set
  // without it, so their absence from the file is due to the save itself.
  EXPECT_EQ(checker.Named("ClearAllDerivedAttributes"),
            (std::vector<std::string>{"ClearAllDerivedAttributes " + Root()->GetOID()}));
  EXPECT_EQ(checker.Named("ClearDerivedAttributes"),
            (std::vector<std::string>{"ClearDerivedAttributes " + process->GetOID()}));
}

TEST_F(ZQRTest, ProcessXMLCarriesDerivedAttributesOnlyWhileTaken) {
  auto process = NewProcess("P");
  auto other = NewProcess("Q");
  auto a = factory.NewActivity(process.get(), "A");
  auto df = process->FindView("DataFlow");
  auto box = factory.NewRefBox(df.get(), a->GetOID(), bkActivity);
  auto inner = As<TRefBoxObject>(box->AddChild("RBOX"));
  factory.NewBinding(process.get(), a->GetOID(), "PARAM1", a->GetOID(), "PARAM2");
  // Building the process has marked the model as changed. The flag is reset so that the later
  // check can tell whether GetXML sets it.
  model.SetModified(false);
  std::string before = model.GetXML();
  checker.Calls.clear();

  // GetXML has the checker fill in the derived attributes, takes the text and has them cleared
  // again. They are therefore in the returned text but not in the document, which must match the
  // copy taken before.
  std::string text = process->GetXML();
  EXPECT_NE(text.find("REFNAME=\"label\""), std::string::npos);
  EXPECT_NE(text.find("REFNAME2=\"sub\""), std::string::npos);
  EXPECT_NE(text.find("REFNAME=\"inner\""), std::string::npos);
  EXPECT_NE(text.find("SRC=\"A:x:String\""), std::string::npos);
  EXPECT_NE(text.find("DEST=\"B:y:String\""), std::string::npos);
  // The text starts at the PROC element itself, with no XML header before it.
  EXPECT_EQ(text.rfind("<PROC ", 0), 0u);
  EXPECT_EQ(model.GetXML(), before) << "the document is as it was";
  EXPECT_FALSE(model.GetModified()) << "taking the XML is no edit";
  // Filling must come first and clearing last. Clearing before the text is taken would lose the
  // attributes, and leaving it out would let them stay in the document.
  EXPECT_EQ(checker.Calls.front(), "FillDerivedAttributes " + process->GetOID());
  EXPECT_EQ(checker.Calls.back(), "ClearDerivedAttributes " + process->GetOID());
  // Process Q has no tasks, so the attribute comes from the box that each data-flow view gets at
  // creation. The check that follows shows that this second round was cleared as well.
  EXPECT_NE(other->GetXML().find("REFNAME"), std::string::npos);
  EXPECT_EQ(model.GetXML().find("REFNAME"), std::string::npos);
}

TEST_F(ZQRTest, NamedObjectsNotify) {
  auto process = NewProcess("P");
  auto view = process->FindView("ControlFlow");
  std::vector<std::string> events;
  int id = model.RegisterListener([&](int, TDataObject *o) { events.push_back(checker.Id(o)); });
  process->SetDescText("about");
  process->SetAuthor("me");
  process->SetDirty(true);
  view->SetDirty(false);
  // The name is the one the view already has, and yet the rename counts as a change: it notifies
  // and sets the dirty flag that was cleared just before.
  view->SetName("ControlFlow");
  // Three setters on the process and two on the view give one notice each, so a listener does not
  // hear of every attribute that changes.
  EXPECT_EQ(events, (std::vector<std::string>{process->GetOID(), view->GetOID()}));
  EXPECT_EQ(process->GetDescText(), "about");
  EXPECT_EQ(process->GetAuthor(), "me");
  EXPECT_TRUE(process->GetDirty());
  EXPECT_TRUE(view->GetDirty()) << "a view's rename runs its change hook";
  model.UnregisterListener(id);
}

TEST_F(ZQRTest, InterfaceXMLIsInboxThenOutbox) {
  auto program = factory.NewProgram(Root(), "G");
  EXPECT_EQ(program->GetInterfaceXML(), "<INBOX/><OUTBOX/>");
  // The output is added before the input so that the order in the text cannot simply follow the
  // order of creation.
  factory.AddParam(program.get(), "OUTBOX", "o", "String", "");
  factory.AddParam(program.get(), "INBOX", "i", "String", "");
  std::string text = program->GetInterfaceXML();
  EXPECT_EQ(text.rfind("<INBOX>", 0), 0u);
  // The input's name must come before the OUTBOX tag and the output's after it, so each parameter
  // is shown to lie inside its own container.
  EXPECT_LT(text.find("NAME=\"i\""), text.find("<OUTBOX>"));
  EXPECT_GT(text.find("NAME=\"o\""), text.find("<OUTBOX>"));
}
