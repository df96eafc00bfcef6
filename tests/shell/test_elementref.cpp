// Element references across merges and reloads: elements without an OID
// (live templates, instances, tasks, log records) are found again by their
// keys after a merge replaced their nodes, and never through a freed node.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "qt/base/elementref.h"

namespace {

std::string RefInstances(const char *state, const char *log) {
  return std::string(R"(<ZQR><PROCS><PROCESS POID="1" TOID="0" IOID="0" NAME="Order"><INSTANCES>)"
                     R"(<INSTANCE POID="1" TOID="0" IOID="12" STATE="3"/>)"
                     R"(<INSTANCE POID="1" TOID="0" IOID="13" STATE=")") +
         state + R"("><LOG>)" + log + R"(</LOG></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)";
}

std::string RefAttr(const TElementRef &ref, const char *name) {
  return ref.Node().attribute(name).value();
}

} // namespace

TEST(ElementRef, FindsKeyedAndIndexedElementsAgainAfterAMerge) {
  RegisterDataClasses();
  TZQRLiveDataModel live;
  ASSERT_TRUE(live.MergeTemplates(RefInstances("3", R"(<EVENT WHAT="1"/><EVENT WHAT="2"/>)")));
  pugi::xml_node instance = live.DocumentElement().child("PROCS").child("PROCESS").child("INSTANCES").last_child();
  TElementRef byKeys(live.ObjectForNode(instance).get());
  TElementRef byIndex(live.ObjectForNode(instance.child("LOG").last_child()).get());
  ASSERT_FALSE(byKeys.Empty());
  ASSERT_FALSE(byIndex.Empty());
  EXPECT_EQ(RefAttr(byKeys, "IOID"), "13");
  EXPECT_EQ(RefAttr(byIndex, "WHAT"), "2");

  // The merge parks the old nodes and copies new ones in: the references
  // follow the new ones, not the parked copies.
  ASSERT_TRUE(live.MergeTemplates(RefInstances("4", R"(<EVENT WHAT="1"/><EVENT WHAT="5"/>)")));
  EXPECT_EQ(RefAttr(byKeys, "STATE"), "4");
  EXPECT_EQ(RefAttr(byIndex, "WHAT"), "5");
  auto object = live.ObjectForNode(byKeys.Node());
  EXPECT_TRUE(byKeys.Is(object.get()));
  EXPECT_TRUE(byKeys.Resolve() != nullptr);

  // Gone from the next reply: nothing, not the old record.
  ASSERT_TRUE(live.MergeTemplates(RefInstances("4", "")));
  EXPECT_FALSE(byIndex.Node());
  EXPECT_TRUE(byKeys.Node());
}

TEST(ElementRef, ReloadedOrDestroyedModelLeavesNothingBehind) {
  RegisterDataClasses();
  TElementRef ref;
  {
    auto live = std::make_unique<TZQRLiveDataModel>();
    ASSERT_TRUE(live->MergeTemplates(RefInstances("3", R"(<EVENT WHAT="1"/>)")));
    pugi::xml_node event = live->DocumentElement().child("PROCS").child("PROCESS").child("INSTANCES").last_child()
                               .child("LOG").first_child();
    ref.Set(live->ObjectForNode(event).get());
    ASSERT_EQ(RefAttr(ref, "WHAT"), "1");
    // A new document frees every node of the old one.
    ASSERT_TRUE(live->SetXML("<ZQR><PROCS/></ZQR>"));
    EXPECT_FALSE(ref.Node());
    EXPECT_EQ(ref.Resolve(), nullptr);
    ASSERT_TRUE(live->MergeTemplates(RefInstances("3", R"(<EVENT WHAT="7"/>)")));
    EXPECT_EQ(RefAttr(ref, "WHAT"), "7");
  }
  EXPECT_FALSE(ref.Node());
  EXPECT_EQ(ref.Model(), nullptr);
}
