#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "tests/xml/xml_test_util.h"
#include "xml/xml_node.h"

namespace tovik {
namespace {

using test::FeedAll;

TEST(XmlNodeTest, FindChildLooksAtDirectChildrenOnly) {
  auto r = FeedAll("<Root><ExeGadget>1</ExeGadget><exegadget>2</exegadget><in><deep/></in></Root>");
  ASSERT_TRUE(r.parser->IsComplete());
  const XmlNode* doc = r.parser->Document();
  EXPECT_EQ(doc->FindChild("root"), doc->children[0].get());
  EXPECT_EQ(doc->FindChild("exegadget"), nullptr);
  const XmlNode* root = doc->FindChild("ROOT");
  ASSERT_NE(root, nullptr);
  const XmlNode* first = root->FindChild("exegadget");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "1");  // the first of two with the same name
  EXPECT_EQ(root->FindChild("deep/"), nullptr);
  EXPECT_EQ(root->FindChild("Root"), nullptr);  // the node itself is not looked at
  EXPECT_EQ(root->FindChild(""), nullptr);
}

TEST(XmlNodeTest, FindChildComparesNonAsciiBytesExactly) {
  // "ダミー" in Shift_JIS; the second name differs in the last byte only.
  auto r = FeedAll("<r><\x83\x5F\x83\x7E\x81\x5B/></r>");
  const XmlNode* root = r.parser->Document()->FindChild("r");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->FindChild("\x83\x5F\x83\x7E\x81\x5B/"), nullptr);
  EXPECT_EQ(root->FindChild("\x83\x5F\x83\x7E\x81\x7B/"), nullptr);
}

TEST(XmlNodeTest, SelfClosedNameCarriesTheSlash) {
  auto r = FeedAll("<a/>");
  const XmlNode* doc = r.parser->Document();
  ASSERT_EQ(doc->children.size(), 1u);
  EXPECT_EQ(doc->children[0]->name, "a/");
  EXPECT_EQ(doc->FindChild("a"), nullptr);
  std::vector<XmlNode*> out;
  EXPECT_EQ(doc->CollectByName("a", &out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(XmlNodeTest, CollectByNameWalksDepthFirstInDocumentOrder) {
  auto r =
      FeedAll("<r><e id='1'><e id='2'></e></e><x><E id='3'/><E id='4'></E></x><e id='5'></e></r>");
  ASSERT_TRUE(r.parser->IsComplete());
  const XmlNode* doc = r.parser->Document();
  XmlNode sentinel;
  std::vector<XmlNode*> out{&sentinel};  // not cleared first
  EXPECT_EQ(doc->CollectByName("e", &out), 4);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], &sentinel);
  std::vector<std::string> ids;
  for (size_t i = 1; i < out.size(); ++i) ids.push_back(out[i]->attributes.at(0).value);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4", "5"}));

  // The node itself is never tested, only what lies below it.
  const XmlNode* outer = out[1];
  std::vector<XmlNode*> inner;
  EXPECT_EQ(outer->CollectByName("e", &inner), 1);
  EXPECT_EQ(inner.at(0)->attributes.at(0).value, "2");
}

void CollectRecursively(const XmlNode& node, std::string_view name, std::vector<XmlNode*>* out) {
  for (const auto& child : node.children) {
    if (platform::EqualsIgnoringAsciiCase(child->name, name)) out->push_back(child.get());
    CollectRecursively(*child, name, out);
  }
}

// The walk without recursion must give what the plain recursive walk gives,
// on trees of every shape.
TEST(XmlNodeTest, CollectByNameMatchesTheRecursiveWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string doc;
    int depth = 0;
    for (int i = 0; i < 60; ++i) {
      int k = static_cast<int>(rng() % 4);
      if (k == 0 && depth > 0) {
        doc += "</x>";
        --depth;
      } else if (k == 1) {
        doc += rng() % 2 ? "<x/>" : "<y/>";
      } else {
        doc += rng() % 2 ? "<x>" : "<X>";
        ++depth;
      }
    }
    auto r = FeedAll(doc);
    ASSERT_FALSE(r.parser->IsError()) << doc;
    const XmlNode* d = r.parser->Document();
    for (const char* name : {"x", "x/", "y/"}) {
      std::vector<XmlNode*> expected, actual;
      CollectRecursively(*d, name, &expected);
      EXPECT_EQ(d->CollectByName(name, &actual), static_cast<int32_t>(expected.size()));
      EXPECT_EQ(actual, expected) << doc;
    }
  }
}

// A tree nested far deeper than any call stack could follow must be searched
// and freed. The parser refuses documents past XmlParser::kMaxDepth, so the
// tree is built by hand, as a reader of another source could build it.
TEST(XmlNodeTest, MillionLevelsDeepSearchAndDestroy) {
  constexpr int kDepth = 1000000;
  auto document = std::make_unique<XmlNode>();
  XmlNode* deepest = document.get();
  for (int i = 0; i < kDepth; ++i) {
    auto node = std::make_unique<XmlNode>();
    node->name.push_back('a');
    node->parent = deepest;
    deepest->children.push_back(std::move(node));
    deepest = deepest->children.back().get();
  }
  std::vector<XmlNode*> out;
  ASSERT_EQ(document->CollectByName("A", &out), kDepth);
  ASSERT_EQ(out.size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(out.front()->parent, document.get());
  for (int i = 1; i < kDepth; ++i) ASSERT_EQ(out[i]->parent, out[i - 1]);
  document.reset();
}

}  // namespace
}  // namespace tovik
