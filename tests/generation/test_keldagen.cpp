// The partner export: well-formed XML for the samples and for names and
// texts that need escaping, control and data dependencies, namespaces.
#include "generation/keldagen.h"
#include "test_zqrgen_support.h"
#include "test_zqrjava_support.h"

#include <pugixml.hpp>

using namespace zqrjava;

namespace {

// Loads ZQR documents, exports them and inspects the result as a parsed XML tree, so layout does
// not matter. A test loads its model through the base fixture and calls Export, which parses the
// text into doc and checks the port type prefixes; the test then walks doc by element and
// attribute name. Each Export replaces the content of doc, so nodes taken from an earlier export
// must not be used afterwards. pugixml returns null nodes and empty strings for what is absent, so
// a missing element fails a comparison instead of crashing.
class KeldaGen : public ZQRGenTest {
protected:
  // The export, checked to parse; its top-level elements in doc.
  std::string Export() {
    std::string text = ExportKeldaProcesses(Root());
    // Fragment mode lets pugixml accept a text without any element, so a successful parse alone
    // does not show that something was exported; the tests have to look for the elements they
    // expect.
    pugi::xml_parse_result r =
        doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_fragment | pugi::parse_declaration);
    // Has to be EXPECT: the ASSERT macros return without a value and do not compile in a function
    // that returns a string. After a failure the test runs on, so the message carries the offset
    // and the whole text.
    EXPECT_TRUE(r) << r.description() << " at " << r.offset << "\n" << text;
    CheckNamespaces();
    return text;
  }

  // No empty prefixed namespace, and every prefix of a portType is declared
  // on its process definition.
  void CheckNamespaces() {
    for (pugi::xpath_node n : doc.select_nodes("//@*")) {
      std::string name = n.attribute().name();
      if (name.rfind("xmlns:", 0) == 0) {
        EXPECT_STRNE(n.attribute().value(), "") << name;
      }
    }
    for (pugi::xml_node def : doc.children("processDefinition"))
      for (pugi::xpath_node t : def.select_nodes(".//taskDefinition")) {
        // A task without the attribute gives an empty string here; it has no colon and is passed
        // over.
        std::string portType = t.node().attribute("portType").value();
        size_t colon = portType.find(':');
        if (colon != std::string::npos) {
          // Looks only at the attributes of the processDefinition itself. For
          // "ws_Quote___Co:QuoteService" the name looked up is "xmlns:ws_Quote___Co".
          EXPECT_TRUE(def.attribute(("xmlns:" + portType.substr(0, colon)).c_str())) << portType;
        }
      }
  }

  pugi::xml_document doc;
};

// Holds a UNIX method before the SOAP one, so the export must find the service although it is not
// in the first method. The ampersands and the quote inside the operation would break an XML
// attribute if they were written bare.
const std::string SoapProgram =
    Program("Quote & Co", {{"sym"}}, {{"price", "xsd:float"}},
            {{"UNIX", "quote %sym%"},
             {"SOAP", "<WSDLLOCATION>http://h/q?wsdl&v=1</WSDLLOCATION><SERVICE>QuoteService</SERVICE>"
                      "<OPERATION>get\"Quote</OPERATION>%sym%"}});

} // namespace

TEST_F(KeldaGen, SamplesExportWellFormedXML) {
  // The order matters: the checks after the loop read doc, which then holds the export of
  // orders.qvl, the last file. Append new samples before it.
  for (const char *file : {"hello.qvl", "orders.qvl"}) {
    LoadExample(file);
    std::string text = Export();
    size_t procs = 0;
    // The expected count comes from the loaded model, so the samples may gain processes without a
    // change here. Each process must give one processDefinition and one definitions element at the
    // top level.
    for (pugi::xml_node p = Root()->Node().child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) ++procs;
    size_t defs = 0, defsWsdl = 0;
    for (pugi::xml_node n : doc.children("processDefinition")) {
      (void)n;
      ++defs;
    }
    for (pugi::xml_node n : doc.children("definitions")) {
      (void)n;
      ++defsWsdl;
    }
    EXPECT_EQ(defs, procs) << file;
    EXPECT_EQ(defsWsdl, procs) << file;
  }
  // orders: the sub-process task imports its process, the fault arrow gives a fault dependency.
  pugi::xml_node orders = doc.find_child_by_attribute("processDefinition", "name", "Orders");
  // Stops here if the process is missing; everything below would only repeat that failure.
  ASSERT_TRUE(orders);
  EXPECT_TRUE(orders.find_child_by_attribute("import", "name", "Billing"));
  pugi::xml_node report =
      orders.child("subprocesses").find_child_by_attribute("taskDefinition", "name", "Report");
  ASSERT_TRUE(report);
  EXPECT_STREQ(report.child("inputDependencies").child("dependency").attribute("source").value(), "Fetch");
  EXPECT_STREQ(report.child("inputDependencies").child("dependency").attribute("sourceMessageType").value(), "fault");
  pugi::xml_node fetch = orders.child("subprocesses").find_child_by_attribute("taskDefinition", "name", "Fetch");
  // child() returns the first match, so this checks the first data dependency of the task only.
  pugi::xml_node dep = fetch.child("inputDependencies").child("dataDependency");
  // A value that comes from the process's own input is written with the process name as its source
  // and "input" as the message type.
  EXPECT_STREQ(dep.attribute("source").value(), "Orders");
  EXPECT_STREQ(dep.attribute("sourceMessageType").value(), "input");
  EXPECT_STREQ(dep.attribute("sourcePartName").value(), "source");
  EXPECT_STREQ(dep.attribute("sinkPartName").value(), "source");
  // Process outputs hang on the definition itself, not on a task: the source is the task that
  // delivers the value, the sink part is the process's output parameter.
  pugi::xml_node out = orders.child("outputDependencies").child("dataDependency");
  EXPECT_STREQ(out.attribute("source").value(), "Bill");
  EXPECT_STREQ(out.attribute("sinkPartName").value(), "invoice");
}

TEST_F(KeldaGen, EmptyDocumentExportsNothing) {
  Load("<ZQR VER=\"1.0\"><PROCS/><PROGRAMS/><RESOURCES/></ZQR>");
  // Calls the exporter directly because the result must be an empty string, without even an XML
  // declaration.
  EXPECT_EQ(ExportKeldaProcesses(Root()), "");
}

TEST_F(KeldaGen, ServicesDependenciesAndEscaping) {
  TProcess p;
  p.Name = "Flow";
  p.In = {{"a&b", "xsd:string"}};
  p.Out = {{"r<1>"}};
  // Task q runs the SOAP program, u and v share the plain one, and s has no program but calls Flow
  // itself, which is why the import checked below names Flow.
  p.Tasks = {{"q", "Quote & Co"}, {"u", "Plain"}, {"v", "Plain"}, {"s", "", "Flow"}};
  // The number selects the message type of the control dependency: the checks below expect "input"
  // at u for 0 and "fault" at v for 3.
  p.Arrows = {{"q", "u", 0}, {"q", "v", 3}, {"u", "s", 4}};
  const std::string po = ProcOID("Flow");
  auto t = [](const char *n) { return TaskOID("Flow", n); };
  // Each entry reads source object, source parameter, target object, target parameter. The process
  // stands at either end like a task: its INBOX is a source, its OUTBOX a target. Task parameters
  // belong to the program, so their identifiers are built from the program's name.
  p.Binds = {{po, ParamOID(po, "INBOX", "a&b"), t("q"), ParamOID("PROGRAM_Quote & Co", "INBOX", "sym")},
             // Fan-in with a process input: both reach v's input.
             {po, ParamOID(po, "INBOX", "a&b"), t("v"), ParamOID("PROGRAM_Plain", "INBOX", "x")},
             {t("q"), ParamOID("PROGRAM_Quote & Co", "OUTBOX", "price"), t("v"), ParamOID("PROGRAM_Plain", "INBOX", "x")},
             {t("q"), ParamOID("PROGRAM_Quote & Co", "OUTBOX", "price"), t("u"), ParamOID("PROGRAM_Plain", "INBOX", "x")},
             {t("u"), ParamOID("PROGRAM_Plain", "OUTBOX", "y"), po, ParamOID(po, "OUTBOX", "r<1>")}};
  Load(Document({p}, {SoapProgram, Program("Plain", {{"x"}}, {{"y"}}, {{"UNIX", "plain"}})}));
  Export();
  pugi::xml_node def = doc.child("processDefinition");
  ASSERT_TRUE(def);
  EXPECT_STREQ(def.attribute("xmlns:ws").value(), "http://kelda.plumex.org/processes/Flow.wsdl");
  // The prefix is the program's name made a valid XML name.
  EXPECT_STREQ(def.attribute("xmlns:ws_Quote___Co").value(), "http://h/q?wsdl&v=1");
  // The service of the SOAP method, its namespace declared once; the plain program has none.
  pugi::xml_node q = def.child("subprocesses").find_child_by_attribute("taskDefinition", "name", "q");
  EXPECT_STREQ(q.attribute("operation").value(), "get\"Quote");
  // The blank, the ampersand and the second blank of "Quote & Co" become one underscore each,
  // which gives Quote___Co after "ws_".
  EXPECT_STREQ(q.attribute("portType").value(), "ws_Quote___Co:QuoteService");
  pugi::xml_node u = def.child("subprocesses").find_child_by_attribute("taskDefinition", "name", "u");
  // pugixml reads an absent attribute as an empty string, so this passes whether portType is left
  // out or empty.
  EXPECT_STREQ(u.attribute("portType").value(), "");
  EXPECT_STREQ(u.child("inputDependencies").child("dependency").attribute("sourceMessageType").value(), "input");
  // q's price is also bound to v; here it must show up at u with the task name as source and
  // "output" as type.
  EXPECT_STREQ(u.child("inputDependencies").child("dataDependency").attribute("source").value(), "q");
  EXPECT_STREQ(u.child("inputDependencies").child("dataDependency").attribute("sourceMessageType").value(), "output");
  pugi::xml_node v = def.child("subprocesses").find_child_by_attribute("taskDefinition", "name", "v");
  EXPECT_STREQ(v.child("inputDependencies").child("dependency").attribute("sourceMessageType").value(), "fault");
  // The process input that reaches v through the whiteboard names the process, not "WB".
  pugi::xml_node vd = v.child("inputDependencies").child("dataDependency");
  EXPECT_STREQ(vd.attribute("source").value(), "Flow");
  EXPECT_STREQ(vd.attribute("sourceMessageType").value(), "input");
  EXPECT_STREQ(vd.attribute("sourcePartName").value(), "a&b");
  EXPECT_STREQ(def.child("import").attribute("name").value(), "Flow");
  pugi::xml_node wsdl = doc.child("definitions");
  EXPECT_STREQ(wsdl.child("message").child("part").attribute("name").value(), "a&b");
  // The parser has decoded the text again, so equality with the raw name shows that the angle
  // brackets survived the round trip.
  EXPECT_STREQ(def.child("outputDependencies").child("dataDependency").attribute("sinkPartName").value(), "r<1>");
}
