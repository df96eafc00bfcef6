// PROGRAM, PROCESS, HOST and GROUP blocks, parameter lists, description
// comments, unique names and the deploy loader's entry points.
#include <algorithm>

#include "model/base/dbg.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprogram.h"
#include "test_zqrgen_support.h"

namespace {

// Generates code from small handwritten ZQR documents and compares it with literal text, so
// blanks, tabs and line breaks count. A test wraps its fragments with Doc, passes them to Load and
// then calls All with a level and, last, a section: 0 for everything, 1 programs, 2 processes, 3
// resources. Tests about a single process, or about state kept between calls, drive a
// TZQRGenerator themselves. The debug log is shared by all tests, so those that read it clear it
// first.
class ZQRGenBlocks : public ZQRGenTest {
protected:
  // The fragments are inserted as they stand, so callers must write them as valid XML, with quotes
  // and line breaks inside attribute values as entities.
  std::string Doc(const std::string &procs, const std::string &programs = "", const std::string &resources = "") {
    return "<ZQR VER=\"1.0\" MAXID=\"1000\"><PROCS>" + procs + "</PROCS><PROGRAMS>" + programs +
           "</PROGRAMS><RESOURCES>" + resources + "</RESOURCES></ZQR>";
  }
  // Needs the exact whole line and searches all that was logged since the last Clear, so clear the
  // log first or an older line may match.
  bool Logged(const std::string &line) {
    auto lines = Dbg().Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// What follows the header line of a task that has no bindings, stores nothing and starts with the
// process.
const std::string Body = "\t\t (  )\n\t\tSTORE (  )\n\t(\n\t\tACT initial(STARTUP),\n\t\tCOND TRUE\n\t);\n";

// ---------------------------------------------------------------- processes

TEST_F(ZQRGenBlocks, EmptyProcessAtEachLevel) {
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"E\"/>"));
  const std::string level1 = "PROCESS \"E\" (  )\n"
                             "\tRETURNS (  )\n"
                             "\tWHITEBOARD (  ),\n"
                             "\tRESTART NOT-RESTARTABLE\n"
                             "TASKS\n"
                             "\n"
                             "END TASKS\n"
                             "META\n"
                             "END META\n"
                             "END PROCESS\n"
                             "\n";
  // Section 2 limits the output to processes. Levels 1 and 2 agree for a process without tasks.
  EXPECT_EQ(All(1, false, false, 2), level1);
  EXPECT_EQ(All(2, false, false, 2), level1);
  // Level 0 adds the compensation, rollback and explosive parts and has no META section.
  EXPECT_EQ(All(0, false, false, 2), "PROCESS \"E\" (  )\n"
                                     "\tRETURNS (  )\n"
                                     "\tWHITEBOARD (  ),\n"
                                     "\tCOMPENSATION SYSTEM,\n"
                                     "\tROLLBACK SYSTEM,\n"
                                     "\tRESTART NOT-RESTARTABLE\n"
                                     "EXPLOSIVE END EXPLOSIVE\n"
                                     "TASKS\n"
                                     "\n"
                                     "END TASKS\n"
                                     "END PROCESS\n"
                                     "\n");
}

TEST_F(ZQRGenBlocks, ParameterEntries) {
  // The middle input has an empty name: it must be left out of the code without leaving a stray
  // comma, and be logged by its identifier.
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"Q\">"
           "<INBOX><PARAM OID=\"PARAM2\" NAME=\"x\" TYPE=\"String\" VALUE=\"abc\"/>"
           "<PARAM OID=\"PARAM9\" NAME=\"\" TYPE=\"String\"/>"
           "<PARAM OID=\"PARAM3\" NAME=\"n\" TYPE=\"Integer\"/></INBOX>"
           "<OUTBOX><PARAM OID=\"PARAM4\" NAME=\"y\" TYPE=\"Float[]\" VALUE=\"1.5\"/></OUTBOX></PROC>"));
  struct Case {
    int level;
    std::string header;
  };
  // Level 0 writes types and drops values; levels 1 and 2 write values and drop types. A parameter
  // without a value, such as n, is then just its name.
  const Case cases[] = {
      {0, "PROCESS \"Q\" ( \"x\" : String, \"n\" : Integer )\n\tRETURNS ( \"y\" : Float[] )\n"},
      {1, "PROCESS \"Q\" ( \"x\" = \"abc\", \"n\" )\n\tRETURNS ( \"y\" = \"1.5\" )\n"},
      {2, "PROCESS \"Q\" ( \"x\" = \"abc\", \"n\" )\n\tRETURNS ( \"y\" = \"1.5\" )\n"},
  };
  for (const Case &c : cases) {
    // Cleared for each level; otherwise the message logged at level 0 would also satisfy the check
    // for levels 1 and 2.
    Dbg().Clear();
    std::string text = All(c.level, false, false, 2);
    EXPECT_EQ(text.substr(0, c.header.size()), c.header) << "level " << c.level;
    // Where names alone are needed (the whiteboard), values stay out.
    EXPECT_NE(text.find("\tWHITEBOARD ( \"n\", \"x\", \"y\" ),\n"), std::string::npos) << "level " << c.level;
    EXPECT_TRUE(Logged("Empty Parameter Name for PARAM9")) << "level " << c.level;
  }
}

TEST_F(ZQRGenBlocks, MetaSection) {
  struct Case {
    std::string attrs;
    std::string meta;
  };
  // A process counts as executable unless the attribute says otherwise: without it there is no
  // NOTEXEC, "false" and "no" give one, and "YES" shows that capitals are accepted. Lines without
  // a value are omitted, but the META frame is always written at these levels.
  const Case cases[] = {
      {"", "META\nEND META\n"},
      {"EXECUTABLE=\"false\"", "META\n\tNOTEXEC\nEND META\n"},
      {"EXECUTABLE=\"no\" AUTHOR=\"Ann\" DESC=\"Does it\"",
       "META\n\tNOTEXEC\n\tAUTHOR \"Ann\"\n\tDESCRIPTION \"Does it\"\nEND META\n"},
      {"EXECUTABLE=\"YES\" DESC=\"Only a description\"", "META\n\tDESCRIPTION \"Only a description\"\nEND META\n"},
  };
  for (const Case &c : cases) {
    Load(Doc("<PROC OID=\"PROC1\" NAME=\"M\" " + c.attrs + "/>"));
    for (int level : {1, 2}) {
      std::string text = All(level, false, false, 2);
      std::string tail = "END TASKS\n" + c.meta + "END PROCESS\n\n";
      // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
      // and substr would throw.
      ASSERT_GE(text.size(), tail.size());
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.attrs << " level " << level;
    }
    EXPECT_EQ(All(0, false, false, 2).find("META"), std::string::npos) << c.attrs;
  }
}

// Level 1 writes activities before sub-processes; levels 0 and 2 keep the
// document order. Tasks without a program or process name are left out.
TEST_F(ZQRGenBlocks, TaskOrderAndSkippedTasks) {
  // The sub-process stands before the activity, so document order and the order of level 1 differ.
  // The tasks "none" and "nothing" name no target and must not appear.
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"Main\"><TASKS>"
           "<SUBPROC OID=\"SUBPROC2\" NAME=\"s1\" PROCESS=\"Q\" PROCESSID=\"PROC9\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<ACTIVITY OID=\"ACTIVITY3\" NAME=\"a1\" PROGRAM=\"Ghost\" PROGRAMID=\"\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<ACTIVITY OID=\"ACTIVITY4\" NAME=\"none\" PROGRAM=\"\" PROGRAMID=\"\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<SUBPROC OID=\"SUBPROC5\" NAME=\"nothing\" PROCESS=\"\" PROCESSID=\"\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "</TASKS></PROC>"
           "<PROC OID=\"PROC9\" NAME=\"Q\"/>"));
  auto main = Process("Main");
  const std::string sub = "\tPROCESS \"s1\" : \"Q\"\n" + Body;
  // A program that does not exist is called by the name the activity holds.
  const std::string act = "\tPROGRAM \"a1\" : \"Ghost\"\n" + Body;
  struct Case {
    int level;
    std::string tasks;
  };
  const Case cases[] = {{0, sub + act}, {1, act + sub}, {2, sub + act}};
  for (const Case &c : cases) {
    // GenerateProcess works from the process element alone; no root is set on this generator.
    TZQRGenerator generator(c.level);
    std::string text = generator.GenerateProcess(main.get());
    // The search text includes both frame lines, so an additional task before or after the
    // expected ones would make it fail.
    EXPECT_NE(text.find("TASKS\n" + c.tasks + "\nEND TASKS\n"), std::string::npos) << "level " << c.level << "\n"
                                                                                     << text;
  }
}

// A process built the way the editor builds one, through the data factory.
TEST_F(ZQRGenBlocks, ProcessBuiltThroughTheFactory) {
  TZQRDataFactory factory;
  // Created before the activities, which refer to it by its name.
  auto program = factory.NewProgram(Root(), "Work");
  auto in = factory.AddParam(program.get(), "INBOX", "in", "String", "");
  auto out = factory.AddParam(program.get(), "OUTBOX", "out", "String", "");
  // SYS is not set on the method, yet the expected code says UNIX, so that is the default.
  auto method = program->AddChild("ACCESS");
  method->SetStr("CMD", "work %in%");
  method->SetStr("RES", "h");
  auto process = factory.NewProcess(Root(), "Flow");
  auto start = factory.AddParam(process.get(), "INBOX", "start", "String", "go");
  // Activator and condition are left alone: a new activity starts with "initial(STARTUP)" and
  // "TRUE", as the expected text for A shows. Only B gets an activator of its own.
  auto a = factory.NewActivity(process.get(), "A", "Work");
  auto b = factory.NewActivity(process.get(), "B", "Work");
  b->SetActivator("finished(A)");
  // The arguments are source object, source parameter, target object and target parameter. The
  // target parameter is the one of the program, since activities have none of their own. A source
  // that is the process is written as PROC.start, a task as A.out.
  factory.NewBinding(process.get(), process->GetOID(), start->GetOID(), a->GetOID(), in->GetOID());
  factory.NewBinding(process.get(), a->GetOID(), out->GetOID(), b->GetOID(), in->GetOID());

  // The default section covers everything, with programs before processes. The whiteboard holds
  // only the process's own parameter; A.out, which goes straight to B, is not on it.
  EXPECT_EQ(All(1), "PROGRAM \"Work\" ( \"in\" )\n"
                    "\tRETURNS ( \"out\" )\n"
                    "\n"
                    "\tRESTART not-restartable,\n"
                    "[\n"
                    "\t\"h\" UNIX (work %in%)\n"
                    "]\n"
                    "END PROGRAM\n"
                    "\n"
                    "PROCESS \"Flow\" ( \"start\" = \"go\" )\n"
                    "\tRETURNS (  )\n"
                    "\tWHITEBOARD ( \"start\" ),\n"
                    "\tRESTART NOT-RESTARTABLE\n"
                    "TASKS\n"
                    "\tPROGRAM \"A\" : \"Work\"\n"
                    "\t\t ( in = PROC.start )\n"
                    "\t\tSTORE (  )\n"
                    "\t(\n"
                    "\t\tACT initial(STARTUP),\n"
                    "\t\tCOND TRUE\n"
                    "\t);\n"
                    "\tPROGRAM \"B\" : \"Work\"\n"
                    "\t\t ( in = A.out )\n"
                    "\t\tSTORE (  )\n"
                    "\t(\n"
                    "\t\tACT finished(A),\n"
                    "\t\tCOND TRUE\n"
                    "\t);\n"
                    "\n"
                    "END TASKS\n"
                    "META\n"
                    "END META\n"
                    "END PROCESS\n"
                    "\n");
}

// ---------------------------------------------------------------- programs

TEST_F(ZQRGenBlocks, RestartTexts) {
  struct Case {
    std::string attr;
    std::string text;
  };
  // -1 means without limit; 0 and a missing attribute both mean not at all. Other numbers are
  // written with "times", also for 1.
  const Case cases[] = {{"RESTART=\"-1\"", "unlimited"},
                        {"RESTART=\"0\"", "not-restartable"},
                        {"", "not-restartable"},
                        {"RESTART=\"3\"", "3 times"},
                        {"RESTART=\"1\"", "1 times"}};
  for (const Case &c : cases) {
    Load(Doc("", "<PROGRAM OID=\"PROGRAM1\" NAME=\"R\" " + c.attr + "/>"));
    // A program without access methods still gets its brackets, with a line between them that
    // holds a single tab.
    EXPECT_EQ(All(1, false, false, 1), "PROGRAM \"R\" (  )\n"
                                       "\tRETURNS (  )\n"
                                       "\n"
                                       "\tRESTART " +
                                           c.text +
                                           ",\n"
                                           "[\n"
                                           "\t\n"
                                           "]\n"
                                           "END PROGRAM\n"
                                           "\n")
        << c.attr;
  }
}

// Command texts are user text: percent signs and format-like sequences in
// them come out as they stand.
TEST_F(ZQRGenBlocks, AccessMethodsKeepPercentSigns) {
  // Sequences such as %s, %d and %0:s would be replaced or fail if the generator passed these
  // texts through a formatting function as the format string. The resource name "%s" checks the
  // same for the quoted part.
  Load(Doc("",
           "<PROGRAM OID=\"PROGRAM1\" NAME=\"P\" RESTART=\"0\">"
           "<INBOX><PARAM OID=\"PARAM2\" NAME=\"x\" TYPE=\"String\"/></INBOX><ACCESS>"
           "<METHOD OID=\"METHOD3\" SYS=\"UNIX\" CMD=\"run %x% %s %d %2f 100%\" RES=\"h1\"/>"
           "<METHOD OID=\"METHOD4\" SYS=\"SOAP\" CMD=\"%0:s\" RES=\"%s\"/>"
           "</ACCESS></PROGRAM>"));
  // Methods are separated by a comma and line break, with no comma after the last one.
  EXPECT_EQ(All(2, false, false, 1), "PROGRAM \"P\" ( \"x\" )\n"
                                     "\tRETURNS (  )\n"
                                     "\n"
                                     "\tRESTART not-restartable,\n"
                                     "[\n"
                                     "\t\"h1\" UNIX (run %x% %s %d %2f 100%),\n"
                                     "\t\"%s\" SOAP (%0:s)\n"
                                     "]\n"
                                     "END PROGRAM\n"
                                     "\n");
}

TEST_F(ZQRGenBlocks, QuoteDoesNotEscape) {
  // Quote only puts a quote at each end and leaves the inside alone. Text with a double quote
  // would therefore end early in the code, which is why such values are refused before they are
  // written, as the next test checks.
  EXPECT_EQ(TZQRGenerator::Quote("a\"b\\c"), "\"a\"b\\c\"");
  EXPECT_EQ(TZQRGenerator::Quote(""), "\"\"");
}

// A text that ZQR code carries in quotes or as it stands, holding a double
// quote or a line break, would break the code (here it would end the PROCESS
// block early): whatever would carry it is refused with the check's finding.
TEST_F(ZQRGenBlocks, TextsThatWouldBreakTheCodeAreRefused) {
  // Line breaks have to be written as character references: a bare one in an XML attribute is read
  // as a blank, and the case would test nothing.
  auto doc = [&](const std::string &value, const std::string &cmd, const std::string &ip) {
    return Doc("<PROC OID=\"PROC1\" NAME=\"Hello\"><INBOX><PARAM OID=\"PARAM2\" NAME=\"text\" TYPE=\"String\" VALUE=\"" +
                   value +
                   "\"/></INBOX><TASKS><ACTIVITY OID=\"ACTIVITY3\" NAME=\"Say\" PROGRAM=\"Echo\" PROGRAMID=\"PROGRAM4\" "
                   "ACT=\"initial(STARTUP)\" COND=\"TRUE\"/></TASKS></PROC>",
               "<PROGRAM OID=\"PROGRAM4\" NAME=\"Echo\" RESTART=\"0\"><ACCESS><METHOD OID=\"METHOD5\" SYS=\"UNIX\" CMD=\"" +
                   cmd + "\" RES=\"h1\"/></ACCESS></PROGRAM>",
               "<HOST OID=\"HOST6\" NAME=\"h1\" IP=\"" + ip + "\"/>");
  };
  // The expected findings name the field, the faulty object and, where there is one, its owner, so
  // that a user can locate the text.
  const std::string value = "Value holds a double quote or a line break (Input Parameter \"text\" of Process \"Hello\")";
  const std::string command = "Command holds a double quote or a line break (Access Method \"h1\" of Program \"Echo\")";
  const std::string address = "Address holds a double quote or a line break (Host \"h1\")";
  struct Case {
    std::string xml;
    std::string process;                     // refusal of the process and its programs, or empty
    std::string all, programs, processes, resources; // refusal of each section, or empty
  };
  // After the document come the refusals expected for the process, for everything and for sections
  // 1 to 3. A bad value leaves the programs section usable, a bad command blocks programs and
  // processes, and a bad address blocks resources but not the process. The last case shows that
  // single quotes and percent signs are accepted.
  const Case cases[] = {
      {doc("say &quot;hi&quot; ) RETURNS ( &quot;x&#10;END PROCESS", "echo", "10.0.0.1"), value, value, "", value, ""},
      {doc("a&#13;b", "echo", "10.0.0.1"), value, value, "", value, ""},
      {doc("hi", "echo &quot;%text%&quot;", "10.0.0.1"), command, command, command, command, ""},
      {doc("hi", "echo&#10;END PROGRAM", "10.0.0.1"), command, command, command, command, ""},
      {doc("hi", "echo", "10.0.0.1&#10;END HOST"), "", address, "", "", address},
      {doc("it's 50%", "echo 'x'", "10.0.0.1"), "", "", "", "", ""},
  };
  for (const Case &c : cases) {
    Load(c.xml);
    TZQRGenerator generator(1);
    generator.SetUniqueNames(true);
    auto p = Process("Hello");
    ASSERT_TRUE(p);
    const std::string code = generator.GenerateProcess(p.get());
    // A refused call returns an empty string and leaves its reason in ErrorText; a call that
    // succeeds leaves ErrorText empty.
    EXPECT_EQ(generator.ErrorText(), c.process) << c.xml;
    EXPECT_EQ(code.empty(), !c.process.empty()) << c.xml;
    // The programs of a process are refused together with it, even if only a parameter value of
    // the process is at fault.
    const std::string programs = generator.GenerateProcessPrograms(p.get());
    EXPECT_EQ(generator.ErrorText(), c.process) << c.xml;
    EXPECT_EQ(programs.empty(), !c.process.empty()) << c.xml;
    // The index in this array is the section number passed to All below.
    const std::string *sections[] = {&c.all, &c.programs, &c.processes, &c.resources};
    for (int section = 0; section < 4; ++section) {
      const std::string &refusal = *sections[section];
      const std::string text = All(2, false, false, section);
      if (refusal.empty())
        EXPECT_EQ(text.find("Error: "), std::string::npos) << section << " " << c.xml;
      else
        EXPECT_EQ(text, "Error: " + refusal) << section << " " << c.xml;
    }
  }
}

// ---------------------------------------------------------------- resources

TEST_F(ZQRGenBlocks, HostBlocks) {
  struct Case {
    std::string attrs;
    std::string tail;
  };
  // PERF is always written, with two decimals and 0.00 when it is missing. The comma after it
  // appears only if a TUNNEL line follows. The port defaults to 1024, and TPORT has no effect
  // unless TUNNEL is true, in any case of letters.
  const Case cases[] = {
      {"", "\tPERF 0.00\nEND HOST"},
      {"PERF=\"3.5\"", "\tPERF 3.50\nEND HOST"},
      {"PERF=\"-0.25\"", "\tPERF -0.25\nEND HOST"},
      {"TUNNEL=\"true\"", "\tPERF 0.00,\n\tTUNNEL 1024\nEND HOST"},
      {"TUNNEL=\"YES\" TPORT=\"99\" PERF=\"1\"", "\tPERF 1.00,\n\tTUNNEL 99\nEND HOST"},
      {"TUNNEL=\"false\" TPORT=\"99\"", "\tPERF 0.00\nEND HOST"},
  };
  for (const Case &c : cases) {
    Load(Doc("", "", "<HOST OID=\"HOST1\" NAME=\"h\" IP=\"10.0.0.1\" " + c.attrs + "/>"));
    // Each block starts with two line breaks and ends without one, so blocks can be appended to
    // each other directly.
    EXPECT_EQ(All(1, false, false, 3), "\n\nHOST \"h\"\n\tADDRESS 10.0.0.1,\n" + c.tail) << c.attrs;
  }
}

TEST_F(ZQRGenBlocks, GroupBlocksAfterHosts) {
  // The group stands before the host it refers to, yet hosts must come first in the code. Its
  // items cover each way to find a name: HOST1 resolves to h1, an empty reference uses the item's
  // own name, the unknown HOST77 is written as it stands, and GROUP10 resolves to the group named
  // Empty.
  Load(Doc("", "",
           "<GROUP OID=\"GROUP5\" NAME=\"G\"><RESITEMS>"
           "<RES OID=\"RES6\" TYPE=\"0\" REF=\"HOST1\"/>"
           "<RES OID=\"RES7\" TYPE=\"0\" REF=\"\" NAME=\"free\"/>"
           "<RES OID=\"RES8\" TYPE=\"0\" REF=\"HOST77\"/>"
           "<RES OID=\"RES9\" TYPE=\"1\" REF=\"GROUP10\"/>"
           "</RESITEMS></GROUP>"
           "<HOST OID=\"HOST1\" NAME=\"h1\" IP=\"a\" PERF=\"1\"/>"
           "<GROUP OID=\"GROUP10\" NAME=\"Empty\"/>"));
  // Members are written without quotes and separated by commas. A group without members keeps a
  // line with a single tab between its brackets.
  EXPECT_EQ(All(0, false, false, 3), "\n\nHOST \"h1\"\n\tADDRESS a,\n\tPERF 1.00\nEND HOST"
                                     "\n\nGROUP \"G\" (\n\th1,\n\tfree,\n\tHOST77,\n\tEmpty\n); //G group"
                                     "\n\nGROUP \"Empty\" (\n\t\n); //Empty group");
}

// ---------------------------------------------------------------- comments

TEST_F(ZQRGenBlocks, DescriptionComments) {
  const std::string nine = "abcdefghi";
  std::string eightWords;
  // 8 words of 9 letters and 7 blanks make 79 characters; each word with its blank takes 10, so
  // the seventh blank falls on column 70.
  for (int i = 0; i < 8; ++i) eightWords += (i ? " " : "") + nine;
  struct Case {
    std::string desc;
    std::string comment;
  };
  // The last break character that still fits in 70 columns wins. With 67 letters before ".b cc"
  // the full stop is in column 68 and the blank in column 70, so the line breaks after the blank.
  // With 68 letters the hyphen in column 69 is the last one that fits. The break character itself
  // stays at the end of the line.
  const Case cases[] = {
      {"short", "// short\n\n"},
      // 79 characters: the break goes after the blank in column 70.
      {eightWords, "// abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi \n// abcdefghi\n\n"},
      // A word longer than the line is not broken.
      {std::string(75, 'x') + " tail", "// " + std::string(75, 'x') + " \n// tail\n\n"},
      // '-' and '.' are break characters too.
      {std::string(68, 'a') + "-bbbbbb", "// " + std::string(68, 'a') + "-\n// bbbbbb\n\n"},
      {std::string(67, 'a') + ".b cc", "// " + std::string(67, 'a') + ".b \n// cc\n\n"},
      // Line breaks of the description stay inside the comment.
      {"first line\nsecond line", "// first line\n// second line\n\n"},
      {"one\r\ntwo", "// one\n// two\n\n"},
  };
  for (const Case &c : cases) {
    // Loaded afresh for each case, because the attribute is appended below and would otherwise
    // pile up on the same element.
    Load(Doc("", "<PROGRAM OID=\"PROGRAM1\" NAME=\"P\"/>", "<HOST OID=\"HOST1\" NAME=\"h\" IP=\"i\"/>"));
    // Set on the loaded tree, not in the XML text, so that line breaks reach the generator; the
    // parser would turn bare ones in an attribute into blanks.
    model.DocumentElement().child("PROGRAMS").child("PROGRAM").append_attribute("DESC") = c.desc.c_str();
    model.DocumentElement().child("RESOURCES").child("HOST").append_attribute("DESC") = c.desc.c_str();
    std::string programs = All(1, true, false, 1);
    // The 9 additional characters are the start of the block, PROGRAM with its blank and quote;
    // they show that the block follows the comment directly.
    EXPECT_EQ(programs.substr(0, c.comment.size() + 9), c.comment + "PROGRAM \"") << c.desc;
    // For resources the two line breaks that separate blocks come before the comment, so the
    // comment stays with its host.
    EXPECT_EQ(All(1, true, false, 3), "\n\n" + c.comment + "HOST \"h\"\n\tADDRESS i,\n\tPERF 0.00\nEND HOST") << c.desc;
    // Off: no comment at all.
    EXPECT_EQ(All(1, false, false, 1).substr(0, 9), "PROGRAM \"") << c.desc;
  }
}

TEST_F(ZQRGenBlocks, AuthorLineOnlyForProcesses) {
  // Process A has an author only, B also a description, and the program has an author that must
  // not be written.
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"A\" AUTHOR=\"me\"/>"
           "<PROC OID=\"PROC2\" NAME=\"B\" AUTHOR=\"me\" DESC=\"about B\"/>",
           "<PROGRAM OID=\"PROGRAM3\" NAME=\"P\" AUTHOR=\"me\"/>"));
  std::string text = All(1, true);
  // The text starts with the program block itself although comments are on.
  EXPECT_EQ(text.substr(0, 9), "PROGRAM \"");
  EXPECT_NE(text.find("END PROGRAM\n\n// Author: me\n\nPROCESS \"A\""), std::string::npos);
  // Author and description share one comment block, with the author first.
  EXPECT_NE(text.find("END PROCESS\n\n// Author: me\n// about B\n\nPROCESS \"B\""), std::string::npos);
}

// ---------------------------------------------------------------- remote sub-processes

const std::string RemoteDoc =
    "<PROC OID=\"PROC1\" NAME=\"A\"><TASKS>"
    "<SUBPROC OID=\"SUBPROC2\" NAME=\"r1\" PROCESS=\"Q\" PROCESSID=\"PROC9\" REMOTE=\"true\" RGROUP=\"\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
    "<SUBPROC OID=\"SUBPROC3\" NAME=\"r2\" PROCESS=\"Q\" PROCESSID=\"PROC9\" REMOTE=\"true\" RGROUP=\"Farm\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
    "</TASKS></PROC>"
    "<PROC OID=\"PROC4\" NAME=\"B\"><TASKS>"
    "<SUBPROC OID=\"SUBPROC5\" NAME=\"r3\" PROCESS=\"Q\" PROCESSID=\"PROC9\" REMOTE=\"true\" RGROUP=\"Farm\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
    "<SUBPROC OID=\"SUBPROC6\" NAME=\"lost\" PROCESS=\"Gone\" PROCESSID=\"PROC404\" REMOTE=\"true\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
    "</TASKS></PROC>"
    "<PROC OID=\"PROC9\" NAME=\"Q\"><INBOX><PARAM OID=\"PARAM10\" NAME=\"i\" TYPE=\"String\"/></INBOX>"
    "<OUTBOX><PARAM OID=\"PARAM11\" NAME=\"o\" TYPE=\"String\"/></OUTBOX></PROC>";

TEST_F(ZQRGenBlocks, RemoteInterfaceOncePerDocument) {
  Load(Doc(RemoteDoc));
  TZQRGenerator generator(1);
  // GenerateAll works on the root set here; without one it returns only a warning text.
  generator.SetRoot(Root());
  std::string text = generator.GenerateAll();
  // The first caller's group ("__isd__" for an empty one) names the host group.
  const std::string iface = "PROGRAM \"_RPG_Q\" ( \"i\" )\n"
                            "\tRETURNS ( \"o\" )\n"
                            "\tRESTART not-restartable, \n"
                            "\t[ \n"
                            "\t\t__isd__ ZAVRO (Q) \n"
                            "\t] \n"
                            "END PROGRAM\n"
                            "\n";
  // The interface comes before all processes. The 9 additional characters are the start of the
  // first one, PROCESS with its blank and quote.
  EXPECT_EQ(text.substr(0, iface.size() + 9), iface + "PROCESS \"");
  // The first and the last match are the same place, so there is one interface for the three tasks
  // that call Q, and none for the process that is missing.
  EXPECT_EQ(text.find("ZAVRO"), text.rfind("ZAVRO"));
  // r3 belongs to another process and another group, but it calls the same interface as r1.
  EXPECT_NE(text.find("\tPROGRAM \"r3\" : \"_RPG_Q\"\n"), std::string::npos);
  // A task whose process is missing is still called by its name.
  EXPECT_NE(text.find("\tPROGRAM \"lost\" : \"_RPG_Gone\"\n"), std::string::npos);
  // The generator is reusable: a second run writes the interface again.
  EXPECT_EQ(generator.GenerateAll(), text);
}

TEST_F(ZQRGenBlocks, ProgramsOfOneProcess) {
  // P is used by two tasks and must be written once, as must the interface for r1 and r2. The
  // missing program is skipped, the local sub-process needs no interface, and "Unused" belongs to
  // no task of A.
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"A\"><TASKS>"
           "<ACTIVITY OID=\"ACTIVITY2\" NAME=\"t1\" PROGRAM=\"P\" PROGRAMID=\"PROGRAM20\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<SUBPROC OID=\"SUBPROC3\" NAME=\"r1\" PROCESS=\"Q\" PROCESSID=\"PROC9\" REMOTE=\"true\" RGROUP=\"G\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<ACTIVITY OID=\"ACTIVITY4\" NAME=\"t2\" PROGRAM=\"P\" PROGRAMID=\"PROGRAM20\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<ACTIVITY OID=\"ACTIVITY5\" NAME=\"t3\" PROGRAM=\"Gone\" PROGRAMID=\"PROGRAM404\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<SUBPROC OID=\"SUBPROC6\" NAME=\"r2\" PROCESS=\"Q\" PROCESSID=\"PROC9\" REMOTE=\"true\" RGROUP=\"G\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "<SUBPROC OID=\"SUBPROC7\" NAME=\"local\" PROCESS=\"Q\" PROCESSID=\"PROC9\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
           "</TASKS></PROC>"
           "<PROC OID=\"PROC9\" NAME=\"Q\" DESC=\"not shown\"/>",
           "<PROGRAM OID=\"PROGRAM20\" NAME=\"P\" DESC=\"not shown\"/><PROGRAM OID=\"PROGRAM21\" NAME=\"Unused\"/>"));
  auto a = Process("A");
  for (bool unique : {false, true}) {
    TZQRGenerator generator(1);
    generator.SetUniqueNames(unique);
    // Switched on to show that it has no effect here: the expected text contains no "not shown"
    // comment.
    generator.SetDescComments(true);
    std::string prefix = unique ? "A_" : "";
    // Two prefixes are needed because the interface name begins with an underscore of its own: "A"
    // and "_RPG_Q" give A_RPG_Q, while the program needs "A_" before P.
    std::string ifacePrefix = unique ? "A" : "";
    EXPECT_EQ(generator.GenerateProcessPrograms(a.get()), "PROGRAM \"" + prefix + "P\" (  )\n"
                                                              "\tRETURNS (  )\n"
                                                              "\n"
                                                              "\tRESTART not-restartable,\n"
                                                              "[\n"
                                                              "\t\n"
                                                              "]\n"
                                                              "END PROGRAM\n"
                                                              "\n"
                                                              "\n"
                                                              "\n"
                                                              "PROGRAM \"" +
                                                              ifacePrefix +
                                                              "_RPG_Q\" (  )\n"
                                                              "\tRETURNS (  )\n"
                                                              "\tRESTART not-restartable, \n"
                                                              "\t[ \n"
                                                              "\t\tG ZAVRO (Q) \n"
                                                              "\t] \n"
                                                              "END PROGRAM\n"
                                                              "\n")
        << unique;
    // The calling task names the interface the same way.
    EXPECT_NE(generator.GenerateProcess(a.get()).find("\tPROGRAM \"r1\" : \"" + ifacePrefix + "_RPG_Q\"\n"),
              std::string::npos);
  }
}

// ---------------------------------------------------------------- entry points

TEST_F(ZQRGenBlocks, NoRoot) {
  TZQRGenerator generator(1);
  // The warning is returned as if it were the generated text, so a caller that writes the result
  // to a file has to watch for it. The calls for a single process return an empty string instead.
  EXPECT_EQ(generator.GenerateAll(), "Warning: nil ROOT object");
  EXPECT_EQ(generator.GenerateProcess(nullptr), "");
  EXPECT_EQ(generator.GenerateProcessPrograms(nullptr), "");
}

TEST_F(ZQRGenBlocks, UnsupportedLevelIsLogged) {
  Dbg().Clear();
  TZQRGenerator generator(1);
  generator.SetLevel(3);
  // The level is stored in spite of the warning; SetLevel does not fall back to a supported one.
  EXPECT_EQ(generator.GetLevel(), 3);
  EXPECT_TRUE(Logged("[ZQRGenerator] WARNING - Unsupported ZQR Level: 3"));
}

// The deploy loader reads timed debug lines around the two long steps.
TEST_F(ZQRGenBlocks, TimedDebugLines) {
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"E\"/>"));
  Dbg().Clear();
  All(1, false, false, 2);
  auto lines = Dbg().Lines();
  // Exactly these two lines may be logged, and their order is the order of the steps. The ASSERT
  // also protects the index access below.
  ASSERT_EQ(lines.size(), 2u);
  // Only the step name is searched for, because the time in the line differs from run to run.
  EXPECT_NE(lines[0].find("GenWhiteboard"), std::string::npos);
  EXPECT_NE(lines[1].find("GenTasks"), std::string::npos);
}

// GenerateProcess and GenerateProcessPrograms turn description comments off
// for good; GenerateAll keeps the flag.
TEST_F(ZQRGenBlocks, DeploymentCallsTurnCommentsOff) {
  Load(Doc("<PROC OID=\"PROC1\" NAME=\"E\" DESC=\"d\"/>"));
  TZQRGenerator generator(1);
  generator.SetDescComments(true);
  generator.SetRoot(Root());
  generator.SetSection(2);
  // The 7 characters are the comment line, the empty line after it and the P of PROCESS.
  EXPECT_EQ(generator.GenerateAll().substr(0, 7), "// d\n\nP");
  auto e = Process("E");
  EXPECT_EQ(generator.GenerateProcess(e.get()).substr(0, 8), "PROCESS ");
  EXPECT_FALSE(generator.GetDescComments());
  // The same generator and the same call now give no comment. A caller that mixes both kinds of
  // call must set the flag again before GenerateAll.
  EXPECT_EQ(generator.GenerateAll().substr(0, 8), "PROCESS ");
}

} // namespace
