// "Check all" on the sample documents of examples/: the whole report, line by
// line, and that checking changes nothing in the document.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrmodel.h"

namespace fs = std::filesystem;

namespace {

struct TSampleReport {
  const char *file;
  const char *report; // last finding first
  const char *summary;
};

const TSampleReport SampleReports[] = {
    // The task's "stdout" output feeds nothing.
    {"hello.qvl",
     "Warning: Disconnected Parameter Box (Output Parameter Box \"stdout\" of View \"DataFlow\" of Process "
     "\"Hello\")\n",
     "Check found 1 Warning. and 0 Errors."},
    // Billing is clean. In Orders: the explosive binding feeds single orders
    // from a list and the merging one a list from single prices (both type
    // mismatches by design), the system output SYS.host is shown but unused,
    // and the second data-flow view shows the process's parameters
    // unconnected.
    {"orders.qvl",
     "Warning: Disconnected Parameter Box (Input Parameter Box \"invoice\" of View \"DataFlow/1\" of Process "
     "\"Orders\")\n"
     "Warning: Disconnected Parameter Box (Output Parameter Box \"source\" of View \"DataFlow/1\" of Process "
     "\"Orders\")\n"
     "Warning: Disconnected Parameter Box (Output System Parameter Box \"SYS.host\" of View \"DataFlow\" of "
     "Process \"Orders\")\n"
     "Warning: Data flow mismatch (Data flow connection from \"Price.price\" to \"Sum.prices\" of Process "
     "\"Orders\")\n"
     "Warning: Data flow mismatch (Data flow connection from \"Fetch.orders\" to \"Price.order\" of Process "
     "\"Orders\")\n",
     "Check found 5 Warnings. and 0 Errors."},
};

} // namespace

TEST(CheckerExamples, CheckAllGivesTheExactReport) {
  RegisterDataClasses();
  for (const TSampleReport &sample : SampleReports) {
    SCOPED_TRACE(sample.file);
    TZQRDataModel model;
    ASSERT_TRUE(model.LoadFromFile((fs::path(VDR_SOURCE_DIR) / "examples" / sample.file).string()));
    const std::string before = model.GetXML();
    TZQRCheckerFacade checker;
    TZQRCheckerScope scope{&checker};
    checker.RunCheck(model.Root());
    EXPECT_EQ(checker.GetReport(), sample.report);
    EXPECT_EQ(checker.GetSummary(), sample.summary);
    // Nothing to repair in a sample: the check leaves it as it was.
    EXPECT_EQ(model.GetXML(), before);

    // The compile worker's check of a private copy finds the same.
    auto copy = CopyDocumentForCheck(model);
    TQVLResult result = ValidateDocument(copy->Root(), false);
    EXPECT_EQ(result.Report, sample.report);
    EXPECT_EQ(result.Summary, sample.summary);
  }
}

// The document a first run opens checks and compiles as it is: warnings
// only, each of them explained in the README.
TEST(CheckerExamples, TheFirstRunDocumentHasNoErrors) {
  RegisterDataClasses();
  TZQRDataModel model;
  ASSERT_TRUE(model.LoadFromFile((fs::path(VDR_SOURCE_DIR) / "examples" / "orders.qvl").string()));
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope{&checker};
  checker.RunCheck(model.Root());
  EXPECT_EQ(checker.ErrorCount(), 0) << checker.GetReport();
}

// A process taken for the clipboard carries the derived attributes (labels of
// its boxes, both ends of its bindings as text); the document never does.
TEST(CheckerExamples, ProcessCopiedToTheClipboardCarriesDerivedAttributes) {
  RegisterDataClasses();
  TZQRDataModel model;
  ASSERT_TRUE(model.LoadFromFile((fs::path(VDR_SOURCE_DIR) / "examples" / "orders.qvl").string()));
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope{&checker};
  const std::string before = model.GetXML();
  auto orders = model.Root()->FindChildByName("PROCS", "PROC", "Orders");
  ASSERT_TRUE(orders);
  TClipboardXML clipboard;
  clipboard.Copy(orders.get());
  const std::string text = clipboard.Text();
  for (const char *derived :
       {"REFNAME=\"Fetch\"", "REFNAME2=\"FetchOrders\"", "REFNAME=\"SYS.host\"", "REFNAME=\"Orders Input\"",
        "SRC=\"Fetch:orders:String[]\"", "DEST=\"Price:order:String\"", "SRC=\"CONST:0.19:\""})
    EXPECT_NE(text.find(derived), std::string::npos) << derived;
  EXPECT_EQ(model.GetXML(), before);
  EXPECT_FALSE(model.GetModified());

  // Pasted into another document, then saved: the file holds none of them.
  TZQRDataModel other;
  ASSERT_TRUE(clipboard.Paste(other.Root()));
  EXPECT_NE(other.GetXML().find("REFNAME="), std::string::npos);
  const fs::path file = fs::temp_directory_path() / ("vdr_clip_" + std::to_string(::getpid()) + ".qvl");
  other.SaveAs(file.string());
  const std::string saved = ReadFileText(file.string());
  fs::remove(file);
  for (const char *derived : {"REFNAME", "SRC=", "DEST="}) EXPECT_EQ(saved.find(derived), std::string::npos);
}
