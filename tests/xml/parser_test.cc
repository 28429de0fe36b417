#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/xml/xml_test_util.h"
#include "xml/xml_parser.h"

namespace tovik {
namespace {

using test::FeedAll;
using test::Picture;

TEST(XmlParserTest, WorkedExampleBuildsTheExpectedTree) {
  const std::string doc = "<?xml version='1.0' ?><list>\n<item k='v' t='a b'>one</item>\n</list>";
  ASSERT_EQ(doc.size(), 67u);
  auto r = FeedAll(doc);
  ASSERT_EQ(r.refusedAt, -1);
  XmlParser& p = *r.parser;
  EXPECT_FALSE(p.IsError());
  EXPECT_TRUE(p.IsComplete());
  EXPECT_EQ(p.state(), XmlParser::Text);

  const XmlNode* d = p.Document();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "");
  EXPECT_EQ(d->text, "");
  EXPECT_EQ(d->parent, nullptr);
  ASSERT_EQ(d->children.size(), 2u);

  const XmlNode& decl = *d->children[0];
  EXPECT_EQ(decl.name, "?xml");
  ASSERT_EQ(decl.attributes.size(), 1u);
  EXPECT_EQ(decl.attributes[0].name, "version");
  EXPECT_EQ(decl.attributes[0].value, "1.0");
  EXPECT_EQ(decl.textOffset, 0);
  EXPECT_TRUE(decl.selfClosed);
  EXPECT_EQ(decl.parent, d);

  const XmlNode& list = *d->children[1];
  EXPECT_EQ(list.name, "list");
  EXPECT_EQ(list.textOffset, 0);
  EXPECT_FALSE(list.selfClosed);
  EXPECT_EQ(list.text, "\n\n");
  ASSERT_EQ(list.children.size(), 1u);

  const XmlNode& item = *list.children[0];
  EXPECT_EQ(item.name, "item");
  EXPECT_EQ(item.textOffset, 1);
  EXPECT_EQ(item.text, "one");
  EXPECT_EQ(item.parent, &list);
  EXPECT_EQ(Picture(item), "item{k=v;t=a b}'one'@1!");
}

TEST(XmlParserTest, EveryStateHasItsCode) {
  struct Case {
    const char* input;
    int32_t state;
  } cases[] = {
      // clang-format off
      {"", 0},           {"<a", 1},          {"<a></", 2},        {"x", 3},
      {"<>", 4},         {"<", 10},          {"<!", 11},          {"<!-", 12},
      {"<!--", 20},      {"<!-- -", 21},     {"<!-- --", 22},     {"<!D", 30},
      {"<?", 40},        {"<?x?", 41},       {"<![", 50},         {"<![C", 51},
      {"<![CD", 52},     {"<![CDA", 53},     {"<![CDAT", 54},     {"<![CDATA", 55},
      {"<![CDATA[", 56}, {"<![CDATA[]", 57}, {"<![CDATA[]]", 58},
      // clang-format on
  };
  for (const Case& c : cases) {
    auto r = FeedAll(c.input);
    EXPECT_EQ(r.parser->state(), c.state) << c.input;
    EXPECT_EQ(r.parser->IsError(), c.state == XmlParser::Error) << c.input;
  }
}

// Each case: the document, the index of the first refused byte (-1 for none),
// whether the parser ends in error and complete, and the picture of the
// document node ("" when it does not matter).
struct ParseCase {
  const char* input;
  long refusedAt;
  bool error;
  bool complete;
  const char* picture;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class XmlParserCaseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParserCaseTest, EndsAsExpected) {
  const ParseCase& c = GetParam();
  auto r = FeedAll(c.input);
  EXPECT_EQ(r.refusedAt, c.refusedAt);
  EXPECT_EQ(r.parser->IsError(), c.error);
  EXPECT_EQ(r.parser->IsComplete(), c.complete);
  if (c.picture[0] != '\0') {
    ASSERT_NE(r.parser->Document(), nullptr);
    EXPECT_EQ(Picture(*r.parser->Document()), c.picture);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParserCaseTest,
    ::testing::Values(
        // End tags.
        ParseCase{"<a></A>", -1, false, true, "(a!)"},
        ParseCase{"<a></a >", 7, true, false, ""},
        ParseCase{"<a></b>", 6, true, false, ""},
        ParseCase{"<a><b></a>", 9, true, false, ""},
        ParseCase{"</>", 2, true, false, ""},
        ParseCase{"x</a>", 4, true, false, ""},
        ParseCase{"<a></a></a>", 10, true, false, ""},
        // Only ASCII letters are folded: U+00E9 against U+00C9 in UTF-8.
        ParseCase{"<\xC3\xA9></\xC3\x89>", 8, true, false, ""},
        // "<>": the ">" is taken, the next byte refused.
        ParseCase{"<>", -1, true, false, ""},
        ParseCase{"<>x", 2, true, false, ""},
        // Unfinished input is no error but not complete.
        ParseCase{"", -1, false, false, ""},
        ParseCase{"<a>", -1, false, false, "(a!)"},
        ParseCase{"<a><!-- x", -1, false, false, ""},
        ParseCase{"<a b='x>", -1, false, false, ""},
        ParseCase{"<?xml", -1, false, false, ""},
        ParseCase{"<!DOCTYPE", -1, false, false, ""},
        ParseCase{"<![CDATA[x]]", -1, false, false, ""},
        // Attributes and quotes.
        ParseCase{"<e a='1' b='x y'/>", -1, false, true, "(e/{a=1;b=x y})"},
        ParseCase{"<e a = '1'></e>", -1, false, true, "(e{a=;=;1=}!)"},
        ParseCase{"<e \n  a='1'\t\r\n  b='2'  \n></e>", -1, false, true, "(e{a=1;b=2}!)"},
        ParseCase{"<e a='x>y'></e>", -1, false, true, "(e{a=x>y}!)"},
        ParseCase{"<e a=\"it's\" b='say \"hi\"'/>", -1, false, true,
                  "(e/{a=it's;b=say \"hi\"})"},
        ParseCase{"<e a='b c'd x=1=2 y/>", -1, false, true, "(e/{a=b cd;x=1=2;y=})"},
        ParseCase{"<e a='1' a='2'/>", -1, false, true, "(e/{a=1;a=2})"},
        ParseCase{"<e a='/'></e>", -1, false, true, "(e{a=/}!)"},
        // Self-closed elements, with the "/" kept in the name.
        ParseCase{"<a/>", -1, false, true, "(a/)"},
        ParseCase{"<a />", -1, false, true, "(a/)"},
        ParseCase{"<t></t>", -1, false, true, "(t!)"},
        ParseCase{"< a></a>", -1, false, true, "(a!)"},
        // With no token the raw tag text stays the name.
        ParseCase{"< />", -1, false, true, "( /)"},
        // Comments.
        ParseCase{"<!-- c -->", -1, false, true, ""},
        ParseCase{"<!-- c --->", -1, false, false, ""},
        ParseCase{"<!-- c ---->", -1, false, true, ""},
        ParseCase{"<!-- a-b -- c --><r/>", -1, false, true, "(r/)"},
        ParseCase{"<!---->", -1, false, true, ""},
        ParseCase{"<!-x", 3, true, false, ""},
        ParseCase{"<r>a<!-- <b> -->b</r>", -1, false, true, "(r'ab'!)"},
        // CDATA sections.
        ParseCase{"<![CDATA[a]]b]]>", -1, false, true, "(!CDATA a]]b)"},
        ParseCase{"<![CDATA[x]]]>", -1, false, true, "(!CDATA x])"},
        ParseCase{"<![CDATA[x]y]]]]>", -1, false, true, "(!CDATA x]y]])"},
        ParseCase{"<![CDATA[<a>&amp;'\"]]>", -1, false, true, "(!CDATA <a>&amp;'\")"},
        ParseCase{"<![CDATA[]]>", -1, false, true, "(!CDATA )"},
        ParseCase{"<![cdata[", 3, true, false, ""},
        ParseCase{"<![CDATAX", 8, true, false, ""},
        ParseCase{"<![X", 3, true, false, ""},
        // Markup declarations end at their first ">" outside quotes.
        ParseCase{"<!DOCTYPE r>", -1, false, true, "(!DOCTYPE r)"},
        ParseCase{"<!DOCTYPE r [<!ENTITY x 'a>b'>]><r/>", -1, false, true,
                  "']>'(!DOCTYPE r [<!ENTITY x 'a>b' r/@2)"},
        ParseCase{"<!>", -1, false, true, "(!)"},
        // Processing instructions.
        ParseCase{"<?pi a?b?>", -1, false, true, "(?pi{a?b=})"},
        ParseCase{"<?pi 'a?>'?>", -1, false, true, "(?pi{a?>=})"},
        ParseCase{"<?xml version=\"1.0\" encoding='Shift_JIS'?>", -1, false, true,
                  "(?xml{version=1.0;encoding=Shift_JIS})"},
        ParseCase{"<?" "?>", -1, false, true, "(?)"},
        // Text, its offsets, and line breaks outside the root.
        ParseCase{"<a>x<b>y</b>z</a>", -1, false, true, "(a'xz'!(b'y'@1!))"},
        ParseCase{"<r>ab<x/><y/>c<z/></r>", -1, false, true, "(r'abc'!(x/@2 y/@2 z/@3))"},
        ParseCase{"\n<r> t </r>\r\n", -1, false, true, "'\n\r\n'(r' t '@1!)"},
        ParseCase{"just text", -1, false, true, "'just text'"}));
// clang-format on

std::string Repeat(std::string_view piece, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Fault: the nodes still open and the attributes of a tag were held without
// bound, some 200 and 70 bytes for every 3 and 2 bytes of document: 30 MB of
// "<a>" took 1.7 GB before the list was refused. Past the bounds the byte
// that would open one node more, or the ">" of a tag with one attribute
// more, is refused.
TEST(XmlParserTest, NestingAndAttributesPastTheirBoundsAreRefused) {
  constexpr size_t kDepth = XmlParser::kMaxDepth;
  const std::string open = Repeat("<a>", kDepth);
  const std::string close = Repeat("</a>", kDepth);
  const std::string attributes = Repeat(" b='1'", XmlParser::kMaxAttributes);
  const long deep = static_cast<long>(open.size());
  struct Case {
    std::string document;
    long refusedAt;
  };
  const Case cases[] = {
      {open + close, -1},
      {open + "<!-- c -->" + close, -1},
      {Repeat("<a>", kDepth - 1) + "<?pi?><b/>" + Repeat("</a>", kDepth - 1), -1},
      {open + "<b>", deep + 1},
      {open + "<?pi?>", deep + 1},
      {open + "<![CDATA[x]]>", deep + 2},
      {open + "<!DOCTYPE r>", deep + 2},
      {"<e" + attributes + "/>", -1},
      {"<?pi" + attributes + "?>", -1},
      {"<e" + attributes + " c/>", static_cast<long>(attributes.size()) + 5},
      {"<e" + attributes + " c></e>", static_cast<long>(attributes.size()) + 4},
      {"<?pi" + attributes + " c?>", static_cast<long>(attributes.size()) + 7},
  };
  for (const Case& c : cases) {
    auto r = FeedAll(c.document);
    SCOPED_TRACE(c.document.substr(c.document.size() > 40 ? c.document.size() - 40 : 0));
    EXPECT_EQ(r.refusedAt, c.refusedAt);
    EXPECT_EQ(r.parser->IsError(), c.refusedAt >= 0);
    EXPECT_EQ(r.parser->IsComplete(), c.refusedAt < 0);
    XmlParser buffered;
    EXPECT_EQ(buffered.Feed(c.document),
              c.refusedAt < 0 ? c.document.size() : static_cast<size_t>(c.refusedAt));
  }
  // A megabyte of "<a>" leaves no more than the bound of nodes open.
  auto r = FeedAll(Repeat("<a>", 350000));
  EXPECT_TRUE(r.parser->IsError());
  std::vector<XmlNode*> nodes;
  EXPECT_EQ(r.parser->Document()->CollectByName("a", &nodes), static_cast<int32_t>(kDepth));
}

TEST(XmlParserTest, RefusesEveryByteOnceInError) {
  XmlParser p;
  EXPECT_EQ(p.Feed('<'), 0);
  EXPECT_EQ(p.Feed('>'), 0);
  EXPECT_TRUE(p.IsError());
  for (char c : std::string("<a>x</a>\0", 9)) EXPECT_EQ(p.Feed(c), -1);
  EXPECT_EQ(p.state(), XmlParser::Error);
}

TEST(XmlParserTest, KeepsNonAsciiBytesAndZeroBytes) {
  // "ダミー" in Shift_JIS; its trailing bytes 0x5F, 0x7E and 0x5B are not markup.
  const std::string sjis = "\x83\x5F\x83\x7E\x81\x5B";
  const std::string doc =
      "<" + sjis + " a='" + sjis + "'>" + sjis + std::string(1, '\0') + "</" + sjis + ">";
  auto r = FeedAll(doc);
  ASSERT_TRUE(r.parser->IsComplete());
  const XmlNode& e = *r.parser->Document()->children.at(0);
  EXPECT_EQ(e.name, sjis);
  EXPECT_EQ(e.attributes.at(0).value, sjis);
  EXPECT_EQ(e.text, sjis + std::string(1, '\0'));
}

// Checks the rules that hold for every tree, finished or not.
void CheckTree(const XmlNode* node) {
  std::vector<const XmlNode*> stack{node};
  while (!stack.empty()) {
    const XmlNode* n = stack.back();
    stack.pop_back();
    for (const auto& child : n->children) {
      ASSERT_EQ(child->parent, n);
      ASSERT_GE(child->textOffset, 0);
      ASSERT_LE(static_cast<size_t>(child->textOffset), n->text.size());
      stack.push_back(child.get());
    }
  }
}

// Short random documents made mostly of the bytes the parser reacts to, with
// every other byte value mixed in: each call returns 0 or -1, a refusal lasts,
// and the tree keeps its rules. Run under the sanitizers this also shows that
// no input leads to undefined behaviour.
TEST(XmlParserTest, RandomInputsLeaveADefinedState) {
  const std::string alphabet = "<>/!?-[]CDAT=\"' \n\tab";
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) + 7);
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    XmlParser p;
    int n = length(rng);
    bool refused = false;
    for (int i = 0; i < n; ++i) {
      int k = pick(rng);
      char c =
          k < static_cast<int>(alphabet.size()) ? alphabet[k] : static_cast<char>(anyByte(rng));
      int32_t result = p.Feed(c);
      ASSERT_TRUE(result == 0 || result == -1);
      if (refused) {
        ASSERT_EQ(result, -1);
      }
      if (result == -1) {
        refused = true;
        ASSERT_TRUE(p.IsError());
      }
    }
    ASSERT_EQ(p.Document() == nullptr, n == 0);
    if (p.IsComplete()) {
      ASSERT_FALSE(p.IsError());
    }
    if (p.Document() != nullptr) {
      CheckTree(p.Document());
    }
  }
}

// The tag's tokens as the parser's contract states them, made the plain way:
// white space outside quotes separates, quote marks are dropped, and a final
// "/" goes onto the first token.
std::vector<std::string> Tokens(std::string_view tag) {
  std::vector<std::string> tokens;
  const bool selfClosed = !tag.empty() && tag.back() == '/';
  if (selfClosed) tag.remove_suffix(1);
  char quote = 0;
  std::string token;
  for (char c : tag) {
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote != 0) {
      token.push_back(c);
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  if (selfClosed && !tokens.empty()) tokens.front().push_back('/');
  return tokens;
}

TEST(XmlParserTest, TagsSplitIntoNameAndAttributesAsTheirTokens) {
  const std::string alphabet = "ab=='\" \t\n/x";
  std::mt19937 rng(5);
  for (int round = 0; round < 50000; ++round) {
    std::string tag(1, "ab '\"="[rng() % 6]);
    const int n = static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) tag.push_back(alphabet[rng() % alphabet.size()]);
    auto r = FeedAll("<" + tag + ">");
    if (r.parser->state() != XmlParser::Text) continue;  // a quote left open
    const XmlNode& node = *r.parser->Document()->children.at(0);
    const std::vector<std::string> tokens = Tokens(tag);
    if (tokens.empty()) {
      EXPECT_EQ(node.name, tag);
      EXPECT_TRUE(node.attributes.empty());
      continue;
    }
    ASSERT_EQ(node.name, tokens[0]) << tag;
    ASSERT_EQ(node.attributes.size(), tokens.size() - 1) << tag;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const size_t eq = tokens[i].find('=');
      EXPECT_EQ(node.attributes[i - 1].name, tokens[i].substr(0, eq)) << tag;
      EXPECT_EQ(node.attributes[i - 1].value,
                eq == std::string::npos ? "" : tokens[i].substr(eq + 1))
          << tag;
    }
  }
}

// Feeding a buffer at once must end exactly as feeding its bytes one at a
// time: the same bytes taken, the same state, the same tree. The documents
// are random mixtures of markup and text of every kind, cut into pieces of
// random length so that runs break anywhere.
TEST(XmlParserTest, BufferFeedEndsAsByteFeed) {
  const char* const pieces[] = {"<a",
                                "<b x='1' y=\"2\">",
                                "</a>",
                                "</b>",
                                "<c/>",
                                "< d />",
                                "text",
                                "<!-- c -->",
                                "<!--",
                                "-->",
                                "-",
                                "<![CDATA[",
                                "]]>",
                                "]",
                                "<?pi a?>",
                                "<?",
                                "?>",
                                "?",
                                "'",
                                "\"",
                                "<!DOCTYPE r>",
                                "<!",
                                ">",
                                "<",
                                "/",
                                "=",
                                " ",
                                "\n",
                                "\x83\x5C",
                                "&amp;",
                                "<>",
                                "</>",
                                "<a>"};
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    std::string doc;
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) doc += pieces[rng() % std::size(pieces)];

    auto bytewise = FeedAll(doc);
    XmlParser buffered;
    size_t taken = 0;
    // Several calls, each over a piece of random length.
    while (taken < doc.size()) {
      const size_t length = 1 + rng() % 16;
      const std::string_view piece = std::string_view(doc).substr(taken, length);
      const size_t took = buffered.Feed(piece);
      taken += took;
      if (took < piece.size()) break;
    }
    const long refusedAt = taken < doc.size() ? static_cast<long>(taken) : -1;
    ASSERT_EQ(refusedAt, bytewise.refusedAt) << doc;
    ASSERT_EQ(buffered.state(), bytewise.parser->state()) << doc;
    ASSERT_EQ(buffered.IsComplete(), bytewise.parser->IsComplete()) << doc;
    ASSERT_EQ(buffered.Document() == nullptr, bytewise.parser->Document() == nullptr) << doc;
    if (buffered.Document() != nullptr) {
      ASSERT_EQ(Picture(*buffered.Document()), Picture(*bytewise.parser->Document())) << doc;
    }
    // Once refused, a buffer is refused from its first byte.
    if (refusedAt >= 0) {
      ASSERT_EQ(buffered.Feed("<a>"), 0u);
    }
  }
}

// A listener that writes down what it is told: each node's own part (no
// children) when its tag is read and when it closes.
class Recorder : public XmlParser::Listener {
 public:
  explicit Recorder(bool keep) : keep_(keep) {}
  void OnTag(XmlNode& node) override { events.push_back("tag " + Own(node)); }
  bool OnClose(XmlNode& node) override {
    events.push_back("close " + Own(node));
    return keep_;
  }
  static std::string Own(const XmlNode& node) {
    std::string s = node.name + "{";
    for (const XmlAttribute& a : node.attributes) s += a.name + "=" + a.value + ";";
    return s + "}'" + node.text + "'@" + std::to_string(node.textOffset) +
           (node.selfClosed ? "" : "!") + (node.parent ? "" : " no parent");
  }

  std::vector<std::string> events;

 private:
  bool keep_;
};

// A listener sees every node whole, whether it keeps them or drops them (and
// the parser then uses a dropped node again): the same events either way,
// and a kept tree is the tree a parser without a listener builds.
TEST(XmlParserTest, ListenerSeesTheSameNodesWhetherItKeepsOrDropsThem) {
  const char* const pieces[] = {
      "<a>",        "</a>",          "<b x='1' y='2'>", "</b>",         "<c/>",          "t",   "u",
      "<!-- c -->", "<![CDATA[d]]>", "<?pi a?>",        "<!DOCTYPE r>", "<e z='&amp;'>", "</e>"};
  std::mt19937 rng(3);
  for (int round = 0; round < 5000; ++round) {
    std::string doc;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) doc += pieces[rng() % std::size(pieces)];
    Recorder keeping(true), dropping(false);
    XmlParser kept, dropped;
    kept.SetListener(&keeping);
    dropped.SetListener(&dropping);
    const size_t keptTook = kept.Feed(doc);
    ASSERT_EQ(dropped.Feed(doc), keptTook) << doc;
    ASSERT_EQ(dropping.events, keeping.events) << doc;
    ASSERT_EQ(dropped.state(), kept.state()) << doc;
    auto plain = FeedAll(doc);
    if (plain.parser->Document() != nullptr) {
      ASSERT_EQ(Picture(*kept.Document()), Picture(*plain.parser->Document())) << doc;
    }
  }
}

TEST(XmlParserTest, ListenerHearsOfEachKindOfNode) {
  Recorder recorder(false);
  XmlParser p;
  p.SetListener(&recorder);
  const std::string doc = "<?xml v='1'?><r a='b'>x<e/><!-- c --><![CDATA[d]]><!D>y</r>";
  ASSERT_EQ(p.Feed(doc), doc.size());
  ASSERT_TRUE(p.IsComplete());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"tag ?xml{v=1;}''@0", "close ?xml{v=1;}''@0",
                                                       "tag r{a=b;}''@0", "tag e/{}''@1",
                                                       "close e/{}''@1", "close !CDATA d{}''@1",
                                                       "close !D{}''@1", "close r{a=b;}'xy'@0!"}));
  EXPECT_TRUE(p.Document()->children.empty());
}

// A listener can tell each element's bytes in the document: from the "<"
// of its start tag, when the tag is read, to the ">" of its end tag, when it
// closes; the same whichever pieces the document comes in.
TEST(XmlParserTest, ListenerTellsWhereEachElementStands) {
  class Spans : public XmlParser::Listener {
   public:
    explicit Spans(const XmlParser* parser) : parser_(parser) {}
    void OnTag(XmlNode& node) override {
      if (node.name == "e") begins_.push_back(parser_->TagStart());
    }
    bool OnClose(XmlNode& node) override {
      if (node.name == "e") {
        spans.emplace_back(begins_.back(), parser_->Taken() + 1);
        begins_.pop_back();
      }
      return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> spans;

   private:
    const XmlParser* parser_;
    std::vector<uint64_t> begins_;
  };
  const std::string doc =
      "<?xml v='>'?><!-- <e>x</e> --><r>a< e k=\"<>\">b<e>c</e><![CDATA[<e>]]></e><e/>"
      "<e>d</e></r>";
  const std::vector<std::string> expected = {
      "<e>c</e>", "< e k=\"<>\">b<e>c</e><![CDATA[<e>]]></e>", "<e>d</e>"};
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, doc.size()}) {
    SCOPED_TRACE(piece);
    XmlParser p;
    Spans spans(&p);
    p.SetListener(&spans);
    for (size_t at = 0; at < doc.size(); at += piece) {
      ASSERT_EQ(p.Feed(std::string_view(doc).substr(at, piece)), std::min(piece, doc.size() - at));
    }
    ASSERT_TRUE(p.IsComplete());
    EXPECT_EQ(p.Taken(), doc.size());
    std::vector<std::string> seen;
    for (auto [begin, end] : spans.spans) seen.push_back(doc.substr(begin, end - begin));
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace tovik
