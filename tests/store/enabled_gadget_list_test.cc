/*
 * Checks how a gadget list is read from XML text and written back, with Parse and Serialize alone
 * and no file on the disk. Most tests build a document from Entry and ListFile, pass it through
 * ParseText, and then compare the entries, the encoding or the serialized text. Parsed entries are
 * filed under basename, a slash and the name, while Add files an entry under whatever key the test
 * chooses. Names are held in Shift_JIS whatever the document's encoding, and the keys' order
 * decides the order of the output. Lists are local to each test, so no state passes between tests.
 */
#include "store/enabled_gadget_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik {
namespace {

// The mixed quotes and the space before the closing mark matter, because Serialize's output is
// compared with this byte for byte.
const std::string kDecl = "<?xml version=\"1.0\" encoding='Shift_JIS' ?>";
// "ダミー" in Shift_JIS and in UTF-8.
const std::string kDummySjis = "\x83\x5F\x83\x7E\x81\x5B";
const std::string kDummyUtf8 = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";

// Passes the length explicitly, so an empty text can be tried too. The result is Parse's own:
// false for a broken document.
bool ParseText(EnabledGadgetList& list, const std::string& text) {
  return list.Parse(text.data(), static_cast<unsigned>(text.size()));
}

// Inserts its arguments as they are, without escaping, so a caller must write "a&lt;b" for the
// name a<b. The attribute order and double quotes are those Serialize writes, which lets the
// result serve both as input and as expected output.
std::string Entry(const std::string& isOpen, const std::string& basename, const std::string& name) {
  return "<EnableGadget isOpen=\"" + isOpen + "\" basename=\"" + basename + "\">" + name +
         "</EnableGadget>";
}

// Adds no white space between entries. When the result is compared with Serialize's output, the
// entries must be given in key order.
std::string ListFile(const std::string& entries) {
  return kDecl + "<EnableGadgets>" + entries + "</EnableGadgets>";
}

// Walks the container in its own order, so comparing the result checks the order of the keys as
// well as their presence.
std::vector<std::string> Keys(const EnabledGadgetList& list) {
  std::vector<std::string> keys;
  for (const auto& [key, gadget] : list.entries) keys.push_back(key);
  return keys;
}

// Takes the key separately from basename and name, so a test can file an entry under a key that
// Parse would not build. The name is given unescaped, and a key already present keeps its old
// entry.
void Add(EnabledGadgetList& list, const std::string& key, const std::string& name, bool isOpen,
         const std::string& basename) {
  auto gadget = std::make_shared<EnabledGadget>(name);
  gadget->isOpen = isOpen;
  gadget->basename = basename;
  list.entries.emplace(key, gadget);
}

TEST(EnabledGadgetList, SerializeWritesTheFileLayout) {
  EnabledGadgetList list("engadget.xml");
  EXPECT_EQ(list.Serialize(),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets></EnableGadgets>");
  Add(list, "x", "x", true, "gadget");
  EXPECT_EQ(list.Serialize(),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">x</EnableGadget></EnableGadgets>");
}

// Keys are not stored in the file, so the list read back has other keys than the one written: "any
// key" becomes "gadget/clock". Entries are therefore looked up by the key Parse builds, and the
// order of the output changes with them.
TEST(EnabledGadgetList, ParseOfSerializeGivesTheSameEntries) {
  EnabledGadgetList written("engadget.xml");
  Add(written, "any key", "clock", true, "gadget");
  Add(written, "k2", kDummySjis, false, "gadget");
  Add(written, "k3", "a<b & 'c' \"d\">", false, "");
  Add(written, "k4", "", true, "weird/base");
  const std::string text = written.Serialize();

  EnabledGadgetList read("engadget.xml");
  ASSERT_TRUE(ParseText(read, text));
  EXPECT_EQ(read.encoding, "Shift_JIS");
  ASSERT_EQ(read.entries.size(), written.entries.size());
  for (const auto& [unused, gadget] : written.entries) {
    auto it = read.entries.find(gadget->basename + "/" + gadget->name);
    ASSERT_NE(it, read.entries.end()) << gadget->name;
    EXPECT_EQ(it->second->name, gadget->name);
    EXPECT_EQ(it->second->isOpen, gadget->isOpen);
    EXPECT_EQ(it->second->basename, gadget->basename);
  }
  // The keys are now "/a<b ...", "gadget/clock", "gadget/" with the Japanese name, and
  // "weird/base/". The empty basename comes first because a slash sorts before letters.
  EXPECT_EQ(read.Serialize(),
            ListFile(Entry("0", "", "a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;") +
                     Entry("1", "gadget", "clock") + Entry("0", "gadget", kDummySjis) +
                     Entry("1", "weird/base", "")));
}

TEST(EnabledGadgetList, WritesEntriesInKeyOrder) {
  EnabledGadgetList list("engadget.xml");
  ASSERT_TRUE(ParseText(list, ListFile(Entry("1", "gadget", "b") + Entry("0", "gadget", "a"))));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"gadget/a", "gadget/b"}));
  // The installation files a new entry under its name alone; d sorts before g.
  Add(list, "dummy", "dummy", true, "gadget");
  EXPECT_EQ(list.Serialize(), ListFile(Entry("1", "gadget", "dummy") + Entry("0", "gadget", "a") +
                                       Entry("1", "gadget", "b")));
}

TEST(EnabledGadgetList, OrdersDoubleByteKeysAsCharacters) {
  // Read in byte order: "a", "あ" (82 A0), "ア" (83 41), "ｱ" (B1). As characters
  // the single byte B1 comes before both double-byte names.
  EnabledGadgetList list("engadget.xml");
  // With an empty basename each key is a slash and the name, so the names decide: 0x61, 0xB1,
  // 0x82A0, 0x8341.
  ASSERT_TRUE(ParseText(list, ListFile(Entry("0", "", "a") + Entry("0", "", "\x82\xA0") +
                                       Entry("0", "", "\x83\x41") + Entry("0", "", "\xB1"))));
  EXPECT_EQ(list.Serialize(), ListFile(Entry("0", "", "a") + Entry("0", "", "\xB1") +
                                       Entry("0", "", "\x82\xA0") + Entry("0", "", "\x83\x41")));
}

// The value counts as its leading integer, and anything but zero means open. Blanks and a sign may
// come first, and what follows the digits is ignored: "+3x" is 3, so open, while "-0" is zero and
// "x1" has no leading number, so both are closed. A number too long for an integer is still open.
// Of two isOpen attributes the last decides.
TEST(EnabledGadgetList, ReadsIsOpenAsTheHostDoes) {
  const struct {
    const char* attribute;  // the isOpen attribute as written, or empty for none
    bool isOpen;
  } cases[] = {
      {"isOpen='1'", true},   {"isOpen='2'", true},   {"isOpen='-1'", true},
      {"isOpen=' 7'", true},  {"isOpen='+3x'", true}, {"isOpen='0001'", true},
      {"isOpen='99999999999999999999999'", true},     {"isOpen='0'", false},
      {"isOpen=''", false},   {"isOpen='yes'", false}, {"isOpen='x1'", false},
      {"isOpen='-0'", false}, {"isOpen", false},       {"", false},
      {"isOpen='1' isOpen='0'", false},               {"isOpen='0' isOpen='1'", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    EnabledGadgetList list("engadget.xml");
    // Whatever the attribute looks like, the document is accepted and the entry is kept; an odd
    // value affects only the flag.
    ASSERT_TRUE(ParseText(list, "<l><EnableGadget " + std::string(c.attribute) +
                                    " basename='g'>n</EnableGadget></l>"));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries.begin()->second->isOpen, c.isOpen);
  }
}

TEST(EnabledGadgetList, ReadsAttributeNamesInAnyCase) {
  for (const char* tag : {"<EnableGadget isOpen='1' basename='g'>", "<EnableGadget ISOPEN='1' BASENAME='g'>",
                          "<EnableGadget isopen='1' BaseName='g'>", "<EnableGadget basename='g' IsOpen='1'>",
                          "<EnableGadget other='z' iSoPeN='1' bAsEnAmE='g'>"}) {
    SCOPED_TRACE(tag);
    EnabledGadgetList list("engadget.xml");
    ASSERT_TRUE(ParseText(list, std::string("<l>") + tag + "n</EnableGadget></l>"));
    // The key shows that basename was recognized: had its spelling been missed, the key would be
    // "/n".
    EXPECT_EQ(Keys(list), std::vector<std::string>{"g/n"});
    EXPECT_TRUE(list.entries.begin()->second->isOpen);
  }
}

TEST(EnabledGadgetList, FindsElementsAnywhereButNotSelfClosedOrInComments) {
  EnabledGadgetList list("engadget.xml");
  // An entry's name is its own text without that of entries inside it, so "up" and "per" join to
  // "upper" around "in". A comment splits text without ending it: "de" and "ep" give "deep", which
  // makes the last entry's key equal to that of the earlier one.
  ASSERT_TRUE(ParseText(list,
                        "<?xml version='1.0' encoding='Shift_JIS'?>\n"
                        "<Other>\n"
                        " <!-- <EnableGadget basename='c'>comment</EnableGadget> -->\n"
                        " <EnableGadget isOpen='1' basename='s'/>\n"
                        " <x><y><enablegadget basename='g'>deep</enablegadget></y></x>\n"
                        " <ENABLEGADGET>up<EnableGadget>in</EnableGadget>per</ENABLEGADGET>\n"
                        " <EnableGadget isOpen='1' basename='g'>de<!-- x -->ep</EnableGadget>\n"
                        "</Other>\n"));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"/in", "/upper", "g/deep"}));
  // Of the two entries under g/deep the first stays.
  EXPECT_FALSE(list.entries.at("g/deep")->isOpen);
}

// The names are decoded under the encoding of the document's first
// declaration, even when it comes after them, or is an element around them.
TEST(EnabledGadgetList, EntriesBeforeTheDeclarationAreDecodedUnderIt) {
  // The name's bytes are the same in each document, so the name read shows which encoding was
  // applied. Under UTF-8 they are converted and come out as kDummySjis; under Shift_JIS, or the
  // unknown "x", they stay as they were. A first declaration without an encoding leaves the
  // default "utf-8", and a later one does not replace it.
  const struct {
    std::string doc;
    std::string encoding;
    std::string name;  // of the one entry, as read
  } cases[] = {
      {"<EnableGadget>" + kDummyUtf8 + "</EnableGadget><?xml encoding='Shift_JIS'?>", "Shift_JIS",
       kDummyUtf8},
      {"<EnableGadget>" + kDummyUtf8 + "</EnableGadget><?xml encoding='UTF-8'?>", "UTF-8",
       kDummySjis},
      {"<EnableGadget>" + kDummyUtf8 + "</EnableGadget>", "utf-8", kDummySjis},
      {"<l><EnableGadget>" + kDummyUtf8 + "</EnableGadget></l><?xml encoding='x'?><?xml?>", "x",
       kDummyUtf8},
      {"<?xml?><EnableGadget>" + kDummyUtf8 + "</EnableGadget><?xml encoding='x'?>", "utf-8",
       kDummySjis},
      {"< ?xml encoding='Shift_JIS'><EnableGadget>" + kDummyUtf8 + "</EnableGadget></?xml>",
       "Shift_JIS", kDummyUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EnabledGadgetList list("engadget.xml");
    ASSERT_TRUE(ParseText(list, c.doc));
    EXPECT_EQ(list.encoding, c.encoding);
    EXPECT_EQ(Keys(list), std::vector<std::string>{"/" + c.name});
  }
}

// Entries inside entries count in document order, the outer one first, so
// that of two with one key the outer one stays.
TEST(EnabledGadgetList, AnOuterEntryComesBeforeTheEntriesInside) {
  EnabledGadgetList list("engadget.xml");
  ASSERT_TRUE(ParseText(list,
                        "<l><EnableGadget isOpen='1'>a<EnableGadget>a</EnableGadget>"
                        "<x><EnableGadget isOpen='1'>b</EnableGadget></x></EnableGadget>"
                        "<EnableGadget>b</EnableGadget></l>"));
  ASSERT_EQ(Keys(list), (std::vector<std::string>{"/a", "/b"}));
  // The inner a ends first and has no isOpen. If entries were added at their end tags, it would
  // take the key and /a would be closed.
  EXPECT_TRUE(list.entries.at("/a")->isOpen);
  // The nested b starts before the closed b that follows the outer element, so it keeps the key.
  EXPECT_TRUE(list.entries.at("/b")->isOpen);
}

TEST(EnabledGadgetList, FirstOfTwoEqualKeysStays) {
  EnabledGadgetList list("engadget.xml");
  ASSERT_TRUE(ParseText(list, ListFile(Entry("1", "gadget", "x") + Entry("0", "gadget", "x"))));
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_TRUE(list.entries.at("gadget/x")->isOpen);
}

TEST(EnabledGadgetList, DecodesAndWritesEntityReferences) {
  EnabledGadgetList list("engadget.xml");
  // Named references are read in any case, so &GT; gives ">". The unknown &nbsp; vanishes, and so
  // does &#49;, which leaves isOpen empty and therefore closed.
  ASSERT_TRUE(ParseText(list, ListFile("<EnableGadget isOpen=\"&#49;\" basename=\"a&amp;b\">"
                                       "x&lt;y&GT;&quot;&apos;&amp;&nbsp;z</EnableGadget>")));
  ASSERT_EQ(list.entries.size(), 1u);
  const EnabledGadget& gadget = *list.entries.begin()->second;
  EXPECT_EQ(gadget.name, "x<y>\"'&z");
  EXPECT_EQ(gadget.basename, "a&b");
  EXPECT_FALSE(gadget.isOpen);  // character references by number are dropped
  EXPECT_EQ(list.Serialize(),
            ListFile(Entry("0", "a&amp;b", "x&lt;y&gt;&quot;&apos;&amp;z")));
}

TEST(EnabledGadgetList, RejectsBrokenDocumentsAndEmptiesTheList) {
  // The cut at 80 falls inside a tag: the declaration takes 43 characters and the root tag 15, and
  // the remaining 22 end just after the opening quote of isOpen's value.
  for (const std::string& text : {std::string(), std::string("<EnableGadgets>"),
                                 ListFile(Entry("1", "gadget", "x")).substr(0, 80),
                                 std::string("<a></b>"), std::string("<>x"),
                                 std::string("<a><!-- x"), std::string("</a>")}) {
    SCOPED_TRACE(text);
    EnabledGadgetList list("engadget.xml");
    // Fills the list first, so that its being empty afterwards proves the failed parse cleared it.
    ASSERT_TRUE(ParseText(list, ListFile(Entry("1", "gadget", "k"))));
    EXPECT_FALSE(ParseText(list, text));
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.encoding, "Shift_JIS");  // what the last good document said
  }
}

TEST(EnabledGadgetList, ShiftJisFileKeepsItsJapaneseNames) {
  // "ソ" and "表" end in a backslash byte.
  // In key order: "ソフト" (83 5C ...), "ダミー" (83 5F ...), "表" (95 5C).
  const std::string names[] = {"\x83\x5C\x83\x74\x83\x67", kDummySjis, "\x95\x5C"};
  // The entries stand in key order and in Serialize's layout, so the text must come back unchanged
  // as a whole.
  const std::string text = ListFile(Entry("1", "gadget", names[0]) + Entry("0", "gadget", names[1]) +
                                    Entry("1", "gadget", names[2]));
  EnabledGadgetList list("engadget.xml");
  ASSERT_TRUE(ParseText(list, text));
  EXPECT_EQ(list.encoding, "Shift_JIS");
  for (const std::string& name : names) {
    EXPECT_EQ(list.entries.count("gadget/" + name), 1u) << name;
  }
  EXPECT_EQ(list.Serialize(), text);
}

TEST(EnabledGadgetList, WritesShiftJisWhateverTheEncodingRead) {
  // A UTF-8 file: names come into the program in Shift_JIS and go out in
  // Shift_JIS, as the declaration written says.
  EnabledGadgetList read("engadget.xml");
  ASSERT_TRUE(ParseText(read, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EnableGadgets>" +
                                  Entry("1", "gadget", kDummyUtf8) + "</EnableGadgets>"));
  // The encoding records what the document declared, not the form of the names in memory, which
  // are already Shift_JIS here.
  EXPECT_EQ(read.encoding, "UTF-8");
  EXPECT_EQ(Keys(read), std::vector<std::string>{"gadget/" + kDummySjis});
  EXPECT_EQ(read.Serialize(), ListFile(Entry("1", "gadget", kDummySjis)));

  // A list that read no file holds "utf-8" and still writes Shift_JIS.
  EnabledGadgetList fresh("engadget.xml");
  // The Japanese basename checks that attribute values, like names, are written without
  // conversion.
  Add(fresh, kDummySjis, kDummySjis, true, kDummySjis);
  EXPECT_EQ(fresh.encoding, "utf-8");
  EXPECT_EQ(fresh.Serialize(), ListFile(Entry("1", kDummySjis, kDummySjis)));
}

}  // namespace
}  // namespace tovik
