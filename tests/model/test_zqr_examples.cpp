// The sample documents of examples/: how they are made (the way the editors
// make them: the data factory plus the program's checker), and that each
// loads and saves back byte for byte.
//
// Regenerate them with VDR_WRITE_EXAMPLES=1 set while running
// ZQRExamples.BuildSamples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

namespace fs = std::filesystem;

namespace {

// VDR_SOURCE_DIR comes from the build, so this points into the source tree and not at a copy:
// anything saved here replaces a stored sample.
fs::path ExamplesDir() { return fs::path(VDR_SOURCE_DIR) / "examples"; }

class TTempDir {
public:
  TTempDir() {
    // The process id keeps parallel test runs apart and the counter keeps directories of one run
    // apart. Process 4711 gets vdr_zqr_examples_4711_1 first, then _2. Both parts are needed,
    // because BuildSamples still holds its own directory while ExpectStableRoundTrip makes
    // another.
    static int n = 0;
    FPath = fs::temp_directory_path() / ("vdr_zqr_examples_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::create_directories(FPath);
  }
  ~TTempDir() {
    // The overload with an error code does not throw when removal fails; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  fs::path operator/(const std::string &name) const { return FPath / name; }

private:
  fs::path FPath;
};

// The top-level box of the view that stands for the element.
std::unique_ptr<TRefBoxObject> BoxFor(TZQRView *view, const std::string &ref, int type = -1) {
  // Several boxes of a view can share one REF: in a data-flow view the input and the output box
  // both refer to the process, and only TYPE tells them apart. A negative type takes the first
  // match, which suits tasks. A box without TYPE counts as type 0. No match gives null, and the
  // callers here use the result unchecked, so the box has to be placed first.
  for (auto n : view->ChildNodes("BOXES", "RBOX"))
    if (GetStrAttr(n, "REF") == ref && (type < 0 || GetIntAttr(n, "TYPE", 0) == type))
      return As<TRefBoxObject>(view->Model()->ObjectForNode(n));
  return nullptr;
}

// The OID of the parameter box nested in the box for the parameter of that name.
std::string ParamBox(TRefBoxObject *box, const std::string &name) {
  // The nested box stores only the OID of its parameter, so the name is read from the element
  // behind REF. Nothing is found until the parameter boxes have been shown. If two parameters
  // share a name, the first one wins.
  for (auto n : box->ChildNodes("BOXES", "RBOX")) {
    pugi::xml_node param = box->Model()->FindNodeByOID(GetStrAttr(n, "REF"));
    if (GetStrAttr(param, "NAME") == name) return GetStrAttr(n, "OID");
  }
  // ADD_FAILURE marks the test failed but lets it run on, so the empty OID returned below still
  // reaches the caller's NewArrow.
  ADD_FAILURE() << "no box for parameter " << name << " in " << box->GetOID();
  return {};
}

// Adds parameters and access methods in the order of the lists. Each method pairs a command with
// the name of a host or a group: PriceOrder has the same command twice, once for the group Farm
// and once for the host alpha. The OID is returned, but the builders below refer to programs by
// name.
std::string Program(TZQRDataFactory &f, TRootDataObject *root, const std::string &name, const std::string &desc,
                    int restart, const std::vector<std::pair<std::string, std::string>> &in,
                    const std::vector<std::pair<std::string, std::string>> &out,
                    const std::vector<std::pair<std::string, std::string>> &methods) {
  auto program = f.NewProgram(root, name);
  program->SetDescText(desc);
  program->SetAuthor("Vindra examples");
  program->SetRestart(restart);
  for (auto &[n, t] : in) f.AddParam(program.get(), "INBOX", n, t, "");
  for (auto &[n, t] : out) f.AddParam(program.get(), "OUTBOX", n, t, "");
  for (auto &[cmd, res] : methods) {
    auto method = As<TZQRAccessMethod>(program->AddChild("ACCESS"));
    method->SetCommand(cmd);
    method->SetStr("RES", res);
  }
  return program->GetOID();
}

// Everything a design document holds: programs with access methods, two
// processes (one calling the other), plain, explosive and merging bindings,
// a constant, control-flow and data-flow views, a text box, a group box,
// hosts and a group.
void BuildOrders(TZQRDataModel &model, TZQRDataFactory &f) {
  // The order of the statements shows in the saved file, because elements get their OIDs as they
  // are made. Something inserted in the middle can renumber all that follows, so additions belong
  // at the end, as NotifyFailure does.
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  TRootDataObject *root = model.Root();

  auto alpha = f.NewHost(root, "alpha");
  alpha->SetAddress("alpha.example.org");
  alpha->SetPerf(2.5);
  alpha->SetStr("CPU", "4");
  auto beta = f.NewHost(root, "beta");
  beta->SetAddress("beta.example.org");
  beta->SetTunnel(true);
  beta->SetTunnelPort(2022);
  // Groups refer to their members by OID, so hosts come before Farm and Farm before Everything,
  // which holds a group instead of hosts. Access methods, in contrast, name their resource.
  auto farm = f.NewGroup(root, "Farm");
  As<TZQRGroupItem>(farm->AddChild("HOST"))->SetRef(alpha->GetOID());
  As<TZQRGroupItem>(farm->AddChild("HOST"))->SetRef(beta->GetOID());
  auto all = f.NewGroup(root, "Everything");
  As<TZQRGroupItem>(all->AddChild("GROUP"))->SetRef(farm->GetOID());

  Program(f, root, "FetchOrders", "Reads the open orders of a source", -1, {{"source", "String"}},
          {{"orders", "String[]"}}, {{"fetch-orders --from %source%", "Farm"}});
  Program(f, root, "PriceOrder", "Prices one order", 3, {{"order", "String"}, {"rate", "Float"}},
          {{"price", "Float"}}, {{"price-order %order% %rate%", "Farm"}, {"price-order %order% %rate%", "alpha"}});
  Program(f, root, "Summarise", "Adds the prices up", 0, {{"prices", "Float[]"}}, {{"total", "Float"}},
          {{"sum %prices%", "beta"}});
  Program(f, root, "MakeInvoice", "Writes the invoice", 1, {{"amount", "Float"}}, {{"invoice", "String"}},
          {{"invoice --amount %amount%", "alpha"}});

  // The called process.
  auto billing = f.NewProcess(root, "Billing");
  billing->SetDescText("Bills a total");
  billing->SetExecutable(false);
  // The parameters have to exist before ShowAllParamBoxes runs on the process boxes below, or
  // there would be nothing to show for them.
  f.AddParam(billing.get(), "INBOX", "total", "Float", "0");
  f.AddParam(billing.get(), "OUTBOX", "invoice", "String", "");
  auto invoice = f.NewActivity(billing.get(), "Invoice", "MakeInvoice");
  {
    auto df = billing->FindView("DataFlow");
    // The view and its two process boxes come with the new process; only the parameter boxes
    // inside them are added here.
    for (int type : {bkProcessInput, bkProcessOutput}) checker.ShowAllParamBoxes(BoxFor(df.get(), billing->GetOID(), type).get());
    // Unlike the process boxes, a task has no box in the data-flow view until it is placed, so
    // this comes before the lookup of the task box below.
    checker.PlaceTaskBox(df.get(), invoice.get(), TRPoint{0, 0});
    auto in = BoxFor(df.get(), billing->GetOID(), bkProcessInput);
    auto out = BoxFor(df.get(), billing->GetOID(), bkProcessOutput);
    auto task = BoxFor(df.get(), invoice->GetOID());
    checker.ShowAllParamBoxes(task.get());
    // Arrows run from source to target and join parameter boxes, not task boxes. The names at the
    // two ends may differ: the process input total feeds the task input amount.
    EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(in.get(), "total"), ParamBox(task.get(), "amount")));
    EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(task.get(), "invoice"), ParamBox(out.get(), "invoice")));
    checker.SyncViewIfDirty(df.get());
  }

  // The main process.
  auto orders = f.NewProcess(root, "Orders");
  orders->SetDescText("Prices every open order and bills the total");
  orders->SetAuthor("Vindra examples");
  f.AddParam(orders.get(), "INBOX", "source", "String", "shop");
  f.AddParam(orders.get(), "OUTBOX", "invoice", "String", "");
  auto fetch = f.NewActivity(orders.get(), "Fetch", "FetchOrders");
  auto price = f.NewActivity(orders.get(), "Price", "PriceOrder");
  auto sum = f.NewActivity(orders.get(), "Sum", "Summarise");
  auto bill = f.NewSubProcess(orders.get(), "Bill", "Billing");
  auto report = f.NewActivity(orders.get(), "Report");
  bill->SetRemote(true);
  bill->SetRGroup("Farm");
  sum->SetMerge(mwOr);
  price->SetCondition("TRUE");
  report->SetCondition("FALSE");
  report->SetDescText("Runs only when fetching failed");

  auto cf = orders->FindView("ControlFlow");
  // Control-flow boxes are made along with their tasks, so they can be looked up at once with no
  // placing step, unlike those in the data-flow view.
  auto cfBox = [&](TZQRTask *t) { return BoxFor(cf.get(), t->GetOID())->GetOID(); };
  EXPECT_TRUE(f.NewArrow(cf.get(), cfBox(fetch.get()), cfBox(price.get())));
  EXPECT_TRUE(f.NewArrow(cf.get(), cfBox(price.get()), cfBox(sum.get())));
  EXPECT_TRUE(f.NewArrow(cf.get(), cfBox(sum.get()), cfBox(bill.get())));
  // Fetch has two outgoing arrows. This one gets the type akFailed after it is made, while the
  // arrow to Price keeps the type it was created with.
  auto failed = f.NewArrow(cf.get(), cfBox(fetch.get()), cfBox(report.get()));
  EXPECT_TRUE(failed);
  // EXPECT_TRUE does not stop the function, so a refused arrow has to be kept from being
  // dereferenced.
  if (failed) failed->SetType(akFailed);
  auto note = As<TTextBoxObject>(cf->AddChild("TBOX"));
  note->SetText("Orders are priced in parallel");
  note->SetRect(TRRect{4, 2, 9, 1});
  {
    // Price and Sum kept together in a group box.
    auto group = As<TGroupBoxObject>(cf->AddChild("ELEMENTGROUP"));
    auto p = BoxFor(cf.get(), price->GetOID());
    auto s = BoxFor(cf.get(), sum->GetOID());
    // Design rectangles keep their top in y1 and their lower bottom in y2.
    TRRect a = p->GetRect(), b = s->GetRect();
    // The smallest rectangle around both boxes. As y grows upwards, the top is the larger y1 and
    // the bottom the smaller y2: {0, 2, 3, 1} and {4, 0, 7, -1} give {0, 2, 7, -1}.
    group->SetRect(TRRect{std::min(a.x1, b.x1), std::max(a.y1, b.y1), std::max(a.x2, b.x2), std::min(a.y2, b.y2)});
    // Membership is stored on both sides: the group lists the box OIDs with a space between them,
    // and each box names its group. A change to one side needs the same change to the other.
    group->SetGroupMembers(p->GetOID() + " " + s->GetOID());
    p->SetTopLevelGroup(group->GetOID());
    s->SetTopLevelGroup(group->GetOID());
  }
  checker.SyncViewIfDirty(cf.get());

  auto df = orders->FindView("DataFlow");
  for (int type : {bkProcessInput, bkProcessOutput}) checker.ShowAllParamBoxes(BoxFor(df.get(), orders->GetOID(), type).get());
  double x = -6;
  // The list type is spelled out because the pointers differ, three to activities and one to a
  // sub-process. The boxes go to x = -6, -2, 2 and 6 in one row. Report is left out, as it takes
  // no part in the data flow.
  for (TZQRTask *t : std::initializer_list<TZQRTask *>{fetch.get(), price.get(), sum.get(), bill.get()}) {
    checker.PlaceTaskBox(df.get(), t, TRPoint{x, 0});
    checker.ShowAllParamBoxes(BoxFor(df.get(), t->GetOID()).get());
    x += 4;
  }
  auto rate = f.NewConst(orders.get(), "0.19");
  // The constant belongs to the process, its box to the view. The rectangle runs from x -2 to 0
  // and from y 4 down to 3, above the row of tasks.
  auto rateBox = f.NewRefBox(df.get(), rate->GetOID(), bkConstant);
  rateBox->SetRect(TRRect{-2, 4, 0, 3});
  // A system parameter shown on the fetch task.
  checker.ShowOutputParamBox(BoxFor(df.get(), fetch->GetOID()).get(), "host", true);

  // Task boxes are found by OID alone, but the two boxes of the process need the type as well,
  // since they share the OID.
  auto box = [&](TDataObject *o, int type = -1) { return BoxFor(df.get(), o->GetOID(), type); };
  auto in = box(orders.get(), bkProcessInput);
  auto out = box(orders.get(), bkProcessOutput);
  auto fetchBox = box(fetch.get()), priceBox = box(price.get()), sumBox = box(sum.get()), billBox = box(bill.get());
  EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(in.get(), "source"), ParamBox(fetchBox.get(), "source")));
  auto explode = f.NewArrow(df.get(), ParamBox(fetchBox.get(), "orders"), ParamBox(priceBox.get(), "order"));
  EXPECT_TRUE(explode);
  // A constant has no parameters, so the arrow starts at its own box and not at a nested one.
  EXPECT_TRUE(f.NewArrow(df.get(), rateBox->GetOID(), ParamBox(priceBox.get(), "rate")));
  checker.SyncViewIfDirty(df.get());
  // Fetch gives a String[] while Price takes a single String, so this arrow leads from a list to
  // one value. The arrow from price to prices below goes the opposite way, from Float to Float[].
  if (explode) explode->SetType(baExplosive);
  EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(priceBox.get(), "price"), ParamBox(sumBox.get(), "prices")));
  EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(sumBox.get(), "total"), ParamBox(billBox.get(), "total")));
  EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(billBox.get(), "invoice"), ParamBox(out.get(), "invoice")));
  checker.SyncViewIfDirty(df.get());

  // A second, still empty data-flow view.
  f.AddView(orders.get());
  checker.UpdateTaskConditions(orders.get());
  checker.UpdateTaskConditions(billing.get());

  // The program Report runs, made last so that everything above keeps its OID.
  Program(f, root, "NotifyFailure", "Tells the shop that its orders could not be fetched", 0, {}, {},
          {{"notify-failure orders", "Farm"}});
  report->SetProgram("NotifyFailure");
}

// The smallest useful document: one program, one process running it.
void BuildHello(TZQRDataModel &model, TZQRDataFactory &f) {
  // Builds from the bottom up, since each step refers to the one before: host, program, process,
  // task, boxes, arrow. The output stdout gets a box but no arrow, as Hello has no output
  // parameter to receive it.
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  TRootDataObject *root = model.Root();
  f.NewHost(root, "localhost")->SetAddress("127.0.0.1");
  Program(f, root, "Echo", "Prints its text", 0, {{"text", "String"}}, {{"stdout", "String"}},
          {{"echo %text%", "localhost"}});
  auto hello = f.NewProcess(root, "Hello");
  f.AddParam(hello.get(), "INBOX", "text", "String", "Hello, world");
  auto say = f.NewActivity(hello.get(), "Say", "Echo");
  auto df = hello->FindView("DataFlow");
  auto in = BoxFor(df.get(), hello->GetOID(), bkProcessInput);
  checker.ShowAllParamBoxes(in.get());
  checker.PlaceTaskBox(df.get(), say.get(), TRPoint{0, 0});
  auto task = BoxFor(df.get(), say->GetOID());
  checker.ShowAllParamBoxes(task.get());
  EXPECT_TRUE(f.NewArrow(df.get(), ParamBox(in.get(), "text"), ParamBox(task.get(), "text")));
  checker.SyncViewIfDirty(df.get());
}

using TBuilder = void (*)(TZQRDataModel &, TZQRDataFactory &);
// Both the builder test and the count of stored files use this list. A new entry therefore also
// needs its file written to examples/, or the count can fall short.
const std::vector<std::pair<std::string, TBuilder>> &Samples() {
  static const std::vector<std::pair<std::string, TBuilder>> samples = {{"orders.qvl", BuildOrders},
                                                                        {"hello.qvl", BuildHello}};
  return samples;
}

// Load, save, load again and save again: the texts must all be the first one.
void ExpectStableRoundTrip(const fs::path &file) {
  const std::string original = ReadFileText(file.string());
  TTempDir dir;
  TZQRDataModel model;
  // ASSERT_TRUE leaves only this function, so the calling test goes on to its next file. Both
  // saves go to the temporary directory and leave the file under test as it is.
  ASSERT_TRUE(model.LoadFromFile(file.string())) << file;
  model.SaveAs((dir / "once.qvl").string());
  const std::string once = ReadFileText((dir / "once.qvl").string());
  EXPECT_EQ(once, original) << file;
  // A fresh model reads the saved copy, so nothing still held by the first one can hide a loss.
  // The second text is compared with the original too, not just with the first save.
  TZQRDataModel again;
  ASSERT_TRUE(again.LoadFromFile((dir / "once.qvl").string()));
  again.SaveAs((dir / "twice.qvl").string());
  EXPECT_EQ(ReadFileText((dir / "twice.qvl").string()), original) << file;
}

// How many elements of each tag, and of each kind where kinds matter.
std::map<std::string, int> Census(pugi::xml_node root) {
  // Walks the tree with its own stack; the order of visits does not matter to the counts. Kinds
  // are counted besides their tag: three RBOX elements, two of TYPE 1 and one without TYPE, give
  // RBOX 3, RBOX.1 2 and RBOX.0 1.
  std::map<std::string, int> count;
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    std::string tag = n.name();
    ++count[tag];
    if (tag == "RBOX") ++count["RBOX." + GetStrAttr(n, "TYPE", "0")];
    if (tag == "BIND") ++count["BIND." + GetStrAttr(n, "ACTION", "0")];
    // A binding from a constant is counted three times: under BIND, under its action and here.
    if (tag == "BIND" && GetStrAttr(n, "SRCTID") == "_CONST_") ++count["BIND.const"];
    if (tag == "ARROW") ++count["ARROW." + GetStrAttr(n, "TYPE", "0")];
    if (tag == "VIEW") ++count["VIEW." + GetStrAttr(n, "NAME")];
    for (auto c = n.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) stack.push_back(c);
  }
  return count;
}

} // namespace

TEST(ZQRExamples, BuildSamples) {
  RegisterDataClasses();
  // Only the presence of the variable counts, so an empty value also writes to examples/.
  const bool write = std::getenv("VDR_WRITE_EXAMPLES") != nullptr;
  TTempDir dir;
  for (auto &[name, build] : Samples()) {
    SCOPED_TRACE(name);
    // Model and factory are new for each sample. The factory's name counters outlive a document,
    // so a shared factory would make the generated names depend on the samples built earlier.
    TZQRDataModel model;
    TZQRDataFactory factory;
    build(model, factory);
    fs::path target = write ? ExamplesDir() / name : dir / name;
    model.SaveAs(target.string());
    std::string text = ReadFileText(target.string());
    // These attributes are derived and must not reach the file. The equals sign keeps SRC= from
    // matching SRCTID, which bindings do store.
    for (const char *derived : {"REFNAME", "SRC=", "DEST="})
      EXPECT_EQ(text.find(derived), std::string::npos) << derived;
    ExpectStableRoundTrip(target);
  }
}

TEST(ZQRExamples, EveryStoredSampleRoundTripsByteForByte) {
  RegisterDataClasses();
  int files = 0;
  for (auto &entry : fs::directory_iterator(ExamplesDir())) {
    if (entry.path().extension() != ".qvl") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    ExpectStableRoundTrip(entry.path());
  }
  // Guards against passing with no files at all. Further .qvl files in the directory are allowed
  // and are checked as well.
  EXPECT_GE(files, static_cast<int>(Samples().size()));
}

TEST(ZQRExamples, OrdersSampleHoldsEveryElementKind) {
  RegisterDataClasses();
  TZQRDataModel model;
  // This reads the stored file and not a fresh build, so a change to BuildOrders shows here only
  // after the samples have been written again.
  ASSERT_TRUE(model.LoadFromFile((ExamplesDir() / "orders.qvl").string()));
  auto count = Census(model.DocumentElement());
  for (const char *kind :
       {"PROC", "ACTIVITY", "SUBPROC", "PARAM", "CONST", "BINDACTION", "SYSINTF", "PROGRAM", "METHOD", "HOST",
        "GROUP", "RES", "TBOX", "ELEMENTGROUP", "VIEW.ControlFlow", "VIEW.DataFlow", "VIEW.DataFlow/1", "BIND.0",
        "BIND.1", "BIND.2", "BIND.const", "ARROW.0", "ARROW.1", "ARROW.2", "ARROW.3", "RBOX.0", "RBOX.1", "RBOX.3",
        "RBOX.4", "RBOX.5", "RBOX.6", "RBOX.7", "RBOX.9"})
    EXPECT_GT(count[kind], 0) << kind;
  // The element classes read it back as written.
  auto root = model.Root();
  auto orders = As<TZQRProcess>(root->FindChildByName("PROCS", "PROC", "Orders"));
  ASSERT_NE(orders, nullptr);
  auto price = As<TZQRActivity>(orders->FindChildByName("TASKS", "ACTIVITY", "Price"));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->GetProgramName(), "PriceOrder");
  // The activator matches the arrow drawn from Fetch to Price.
  EXPECT_EQ(price->GetActivator(), "finished(Fetch)");
  auto bill = As<TZQRSubProcess>(orders->FindChildByName("TASKS", "SUBPROC", "Bill"));
  ASSERT_NE(bill, nullptr);
  EXPECT_EQ(bill->GetProcessName(), "Billing");
  EXPECT_TRUE(bill->GetRemote());
  EXPECT_EQ(bill->GetRGroup(), "Farm");
  auto sum = As<TZQRActivity>(orders->FindChildByName("TASKS", "ACTIVITY", "Sum"));
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->GetMerge(), mwOr);
  auto program = As<TZQRProgram>(root->FindChildByName("PROGRAMS", "PROGRAM", "FetchOrders"));
  ASSERT_NE(program, nullptr);
  // BuildOrders gave this program a restart count of -1, which reads back as this text.
  EXPECT_EQ(program->GetRestartText(), "unlimited");
}

TEST(ZQRExamples, FittingBoxesToTheirOwnSizeLeavesTheDocumentUnchanged) {
  // Views fit every box to its label at each paint: merely looking at a
  // document must not mark it changed.
  RegisterDataClasses();
  TZQRDataModel model;
  ASSERT_TRUE(model.LoadFromFile((ExamplesDir() / "orders.qvl").string()));
  // The model must start out unmodified, or the last check would say nothing about SetRect.
  ASSERT_FALSE(model.GetModified());
  int boxes = 0;
  // The path selects boxes at any depth, so parameter boxes nested in task boxes are covered too.
  for (pugi::xpath_node x : model.DocumentElement().select_nodes("//RBOX")) {
    auto box = As<TBoxObject>(model.ObjectForNode(x.node()));
    ASSERT_NE(box, nullptr);
    box->SetRect(box->GetRect());
    ++boxes;
  }
  // Makes sure the loop really ran over a document with boxes.
  EXPECT_GT(boxes, 10);
  EXPECT_FALSE(model.GetModified());
}
