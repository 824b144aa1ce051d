/*
 * Checks the tree node's contract: the order in which Action, Restore and destruction pass through
 * a subtree, child access, creation with a tag, and the errors of unsupported stream operations.
 * Order is observed through nodes that append to a log owned by the test, which therefore has to
 * outlive them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gr/tree.h"
#include "platform/error.h"

namespace moxa::gr {
namespace {

// A node that logs its Action, Restore and destruction under its Name.
class LoggingNode : public TgrTree {
 public:
  explicit LoggingNode(std::vector<std::string>* log, std::string name = "") : log_(log) {
    Name = std::move(name);
  }
  // Logs before the base destructor runs and frees the children, so a parent's line precedes those
  // of its subtree.
  ~LoggingNode() override { log_->push_back("free " + Name); }
  bool Action() override {
    log_->push_back("action " + Name);
    // The base does the walk through the children and the Restore that may follow, so this node's
    // own line has to be logged first.
    return TgrTree::Action();
  }
  bool Restore() override {
    log_->push_back("restore " + Name);
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

// A subclass with defaults of its own, to see them survive CreateWithTag.
class DefaultsNode : public TgrTree {
 public:
  DefaultsNode() {
    AutoRestore = false;
    Name = "defaults";
  }
  int32_t Extra = 42;
};

// Shows that CreateWithTag reaches an override. The base call comes first because it sets Tag;
// SeenTag then copies it, and would stay -1 if the override were skipped.
class TaggedOverride : public DefaultsNode {
 public:
  void InitWithTag(int32_t tag) override {
    DefaultsNode::InitWithTag(tag);
    SeenTag = Tag;
  }
  int32_t SeenTag = -1;
};

TEST(TreeTest, ActionRunsSubtreesInOrderThenRestore) {
  std::vector<std::string> log;
  {
    // The block destroys the root while the log still exists, so the order of destruction can be
    // checked after it.
    LoggingNode root(&log, "root");
    auto* a = root.Add(std::make_unique<LoggingNode>(&log, "a"));
    a->Add(std::make_unique<LoggingNode>(&log, "a1"));
    root.Add(std::make_unique<LoggingNode>(&log, "b"));
    EXPECT_TRUE(root.Action());
    // Each Restore comes after the node's whole subtree is done and before the next sibling
    // starts: a1 and a are restored before b acts.
    EXPECT_EQ(log, (std::vector<std::string>{"action root", "action a", "action a1", "restore a1",
                                             "restore a", "action b", "restore b",
                                             "restore root"}));
    log.clear();
  }
  // Destruction frees each subtree completely, children in index order.
  EXPECT_EQ(log, (std::vector<std::string>{"free root", "free a", "free a1", "free b"}));
}

// The switch affects only the node it is set on: the child still restores itself, while the parent
// waits for an explicit call.
TEST(TreeTest, AutoRestoreOffLeavesRestoreToTheCaller) {
  std::vector<std::string> log;
  LoggingNode node(&log, "n");
  node.Add(std::make_unique<LoggingNode>(&log, "child"));
  node.SetAutoRestore(false);
  EXPECT_TRUE(node.Action());
  EXPECT_EQ(log, (std::vector<std::string>{"action n", "action child", "restore child"}));
  node.Restore();
  EXPECT_EQ(log.back(), "restore n");

  TgrTree empty;
  EXPECT_TRUE(empty.Action());
  EXPECT_TRUE(empty.Restore());
}

TEST(TreeTest, GetChildOutsideTheListIsNull) {
  TgrTree node;
  EXPECT_EQ(node.GetChild(0), nullptr);
  TgrTree* child = node.Add(std::make_unique<TgrTree>());
  EXPECT_EQ(node.GetChild(0), child);
  EXPECT_EQ(node.GetChild(-1), nullptr);
  EXPECT_EQ(node.GetChild(node.Count()), nullptr);
  // Adding a null pointer returns null and leaves the list as it was, so the count below stays 1.
  EXPECT_EQ(node.Add(std::unique_ptr<TgrTree>()), nullptr);
  EXPECT_EQ(node.Count(), 1);
}

TEST(TreeTest, VirtualConstructorsGiveTheClassDefaults) {
  const auto plain = Create<TgrTree>();
  EXPECT_EQ(plain->Tag, 0);
  EXPECT_TRUE(plain->AutoRestore);
  EXPECT_TRUE(plain->Name.empty());
  EXPECT_EQ(plain->Count(), 0);

  // The tag is applied to an object already constructed, so what the constructor set (AutoRestore
  // off, the name, Extra) must come through unchanged.
  const auto tagged = CreateWithTag<DefaultsNode>(7);
  EXPECT_EQ(tagged->Tag, 7);
  EXPECT_FALSE(tagged->AutoRestore);
  EXPECT_EQ(tagged->Name, "defaults");
  EXPECT_EQ(tagged->Extra, 42);

  const auto overridden = CreateWithTag<TaggedOverride>(9);
  EXPECT_EQ(overridden->SeenTag, 9);
  EXPECT_EQ(overridden->Extra, 42);
}

TEST(TreeTest, StreamOperationsOfAClassWithoutThemRaiseANamedError) {
  DefaultsNode node;
  std::stringstream stream;
  try {
    node.WriteToStream(stream, true);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    // The message must name the object's actual class, not the base that raises the error, and the
    // operation; the rest of its wording is left open.
    EXPECT_NE(std::string(error.what()).find("DefaultsNode"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("WriteToStream"), std::string::npos) << error.what();
  }
  EXPECT_THROW(node.ReadFromStream(stream, false), platform::Error);
}

}  // namespace
}  // namespace moxa::gr
