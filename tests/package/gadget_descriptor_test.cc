/*
 * Checks how a descriptor's XML text becomes the fields of a GadgetDescriptor, and where the end
 * tag of its root is found. Tests of the single-valued fields pass their text to ParseText, which
 * parses into a fresh descriptor and copies the results out; tests that need the version, the
 * settings file patterns or a second parse hold a descriptor themselves. The tables pair a text
 * with its expected values and print the text when a check fails. The tests share constants and
 * helpers but no changing state, so their order doesn't matter.
 */
#include "package/gadget_descriptor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pack_test_util.h"
#include "xml/xml_parser.h"

namespace tovik {
namespace {

// "ミニ時計" in UTF-8 and in Shift_JIS.
const char kClockUtf8[] = "\xE3\x83\x9F\xE3\x83\x8B\xE6\x99\x82\xE8\xA8\x88";
// Titles are compared with these 8 bytes, not with the 12 above, because Parse hands text out
// converted.
const char kClockSjis[] = "\x83\x7E\x83\x6A\x8E\x9E\x8C\x76";

struct Fields {
  bool parsed;
  std::string gadgetname, guid, title, dirname;
};

// Parses into a new descriptor each time, so a field that the text lacks comes back empty and not
// left over from an earlier case. The encoding must read "utf-8" whatever the text declares, and
// even when it is refused.
Fields ParseText(const std::string& text) {
  GadgetDescriptor d;
  bool parsed = d.Parse(text.data(), static_cast<unsigned>(text.size()));
  EXPECT_EQ(d.encoding, "utf-8");
  return {parsed, d.gadgetname, d.guid, d.title, d.dirname};
}

TEST(GadgetDescriptor, ReadsTheFormOfTheCarriedSample) {
  std::string text =
      std::string("<?xml version=\"1.0\" ?><exegadget>\n") +
      "<guid>{3F2A9C61-7B4E-4D0A-9E5B-1C8D2F6A0B47}</guid>\n"
      "<gadgetname>MiniClock</gadgetname>\n<title>" +
      kClockUtf8 +
      "</title>\n"
      "<dirname> TovikMiniClock</dirname>\n<other><title>nested</title></other>\n</exegadget>";
  Fields f = ParseText(text);
  EXPECT_TRUE(f.parsed);
  EXPECT_EQ(f.guid, "{3F2A9C61-7B4E-4D0A-9E5B-1C8D2F6A0B47}");
  EXPECT_EQ(f.gadgetname, "MiniClock");
  EXPECT_EQ(f.title, kClockSjis);           // converted from UTF-8
  EXPECT_EQ(f.dirname, " TovikMiniClock");  // nothing trimmed
}

// Names match in any letter case, but only for a root at the top level and for its direct
// children. A refused text yields no fields, even those closed before the error. In the case that
// gives "tv", the empty <title/> doesn't count as the first title, and the text around <b> is
// joined without the "u" inside it.
TEST(GadgetDescriptor, Cases) {
  struct Case {
    const char* text;
    bool parsed;
    const char* title;
    const char* dirname;
  };
  const Case cases[] = {
      {"<EXEGADGET><Title>x</Title><DirName>d</DirName></EXEGADGET>", true, "x", "d"},
      {"<exegadget><title>first</title><title>second</title></exegadget>", true, "first", ""},
      {"<exegadget><other><title>deep</title></other></exegadget>", true, "", ""},
      {"<exegadget><title>A &amp; B &lt;&gt;</title></exegadget>", true, "A & B <>", ""},
      {"<exegadget><title></title><dirname/></exegadget>", true, "", ""},
      {"<gadget><title>x</title></gadget>", true, "", ""},  // another root: nothing found
      {"<wrap><exegadget><title>x</title></exegadget></wrap>", true, "", ""},
      {"<exegadget><title>x</title>", false, "", ""},      // root left open
      {"<exegadget><title>x</exegadget>", false, "", ""},  // mismatched end tag
      {"", false, "", ""},
      {"   ", true, "", ""},  // no root at all
      // Only the first root and the first field of a name inside it count,
      // whatever comes around them.
      {"<exegadget><title>x</title></exegadget><exegadget><title>y</title></exegadget>", true, "x",
       ""},
      {"<x/><exegadget><a/><title/><title>t<b>u</b>v</title><a/></exegadget><!-- c -->", true, "tv",
       ""},
      {"<?pi?><exegadget><dirname>d</dirname><a><dirname>e</dirname></a></exegadget>", true, "",
       "d"},
  };
  for (const Case& c : cases) {
    Fields f = ParseText(c.text);
    EXPECT_EQ(f.parsed, c.parsed) << c.text;
    EXPECT_EQ(f.title, c.title) << c.text;
    EXPECT_EQ(f.dirname, c.dirname) << c.text;
  }
}

std::string Repeat(const std::string& piece, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Fault: every node of a descriptor was kept, some 200 bytes for each "<a/>"
// of 4, and nesting had no bound: 30 MB of either took over a gigabyte. The
// nodes that no field is read from are dropped as they close, and a
// descriptor nested past the parser's bound is refused.
TEST(GadgetDescriptor, ManyElementsAreReadAsFewAndDeepNestingIsRefused) {
  // The title stands between the two long runs, so reading it shows that dropping the nodes before
  // and after it loses no field.
  const std::string many = "<exegadget>" + Repeat("<a b='1'/>", 100000) + "<title>t</title>" +
                           Repeat("<c>x</c>", 100000) + "</exegadget>" + Repeat("<d/>", 1000);
  Fields f = ParseText(many);
  EXPECT_TRUE(f.parsed);
  EXPECT_EQ(f.title, "t");

  // The root takes one level itself: depth - 1 nested elements reach the bound exactly and pass,
  // and one more is refused.
  const size_t depth = XmlParser::kMaxDepth;
  const std::string nested = "<exegadget><title>t</title>" + Repeat("<a>", depth - 1) +
                             Repeat("</a>", depth - 1) + "</exegadget>";
  EXPECT_TRUE(ParseText(nested).parsed);
  const std::string deeper =
      "<exegadget><title>t</title>" + Repeat("<a>", depth) + Repeat("</a>", depth) + "</exegadget>";
  EXPECT_FALSE(ParseText(deeper).parsed);
  EXPECT_FALSE(ParseText(Repeat("<a>", 1000000)).parsed);
}

// One descriptor goes through all the parses here. The broken text has a complete new title before
// its missing end tag, yet "t" stays, so fields may be stored only once the whole text is
// accepted. An accepted text overwrites just the fields it has: a caller that wants no leftovers
// needs a fresh descriptor.
TEST(GadgetDescriptor, RejectedDocumentChangesNothingAndSecondParseKeepsMissingFields) {
  GadgetDescriptor d;
  std::string first = "<exegadget><title>t</title><dirname>d</dirname></exegadget>";
  ASSERT_TRUE(d.Parse(first.data(), static_cast<unsigned>(first.size())));
  std::string broken = "<exegadget><title>new</title>";
  EXPECT_FALSE(d.Parse(broken.data(), static_cast<unsigned>(broken.size())));
  EXPECT_EQ(d.title, "t");
  std::string second = "<exegadget><title>u</title></exegadget>";
  ASSERT_TRUE(d.Parse(second.data(), static_cast<unsigned>(second.size())));
  EXPECT_EQ(d.title, "u");
  EXPECT_EQ(d.dirname, "d");
  EXPECT_FALSE(d.Parse(nullptr, 0));
}

TEST(GadgetDescriptor, ShiftJisTextIsStillReadAsUtf8) {
  std::string text =
      std::string("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><exegadget><title>") + kClockSjis +
      "</title></exegadget>";
  Fields f = ParseText(text);
  EXPECT_TRUE(f.parsed);
  // Only the difference is checked: the bytes are not valid UTF-8, and what they turn into is left
  // open.
  EXPECT_NE(f.title, kClockSjis);
}

// The version field keeps the text as written, while Version() gives a value only for a
// well-formed number: "01.10" stays so in the field but shows as "1.10", and " 1.2" with its space
// gives none. An empty pair of tags counts as a present, empty value; a self-closed tag counts as
// absent. Unlike the other fields, userfile collects every direct child, in document order.
TEST(GadgetDescriptor, ReadsTheVersionAndEverySettingsFilePattern) {
  struct Case {
    std::string body;  // the root's children
    std::optional<std::string> version;
    std::optional<std::string> shown;  // Version()'s text
    std::vector<std::string> userfiles;
  };
  const Case cases[] = {
      {"<title>t</title>", std::nullopt, std::nullopt, {}},
      {"<version>01.10</version><userfile>a.ini</userfile><x/><USERFILE>skins/*.xml</USERFILE>"
       "<other><userfile>deep</userfile><version>9</version></other>",
       "01.10",
       "1.10",
       {"a.ini", "skins/*.xml"}},
      {"<Version>1.x</Version>", "1.x", std::nullopt, {}},  // no version
      {"<version> 1.2</version>", " 1.2", std::nullopt, {}},
      {"<version></version><userfile></userfile>", "", std::nullopt, {""}},
      {"<version/><userfile/>", std::nullopt, std::nullopt, {}},
      {"<version>2</version><version>3</version>", "2", "2", {}},
      {"<userfile>a&amp;b.ini</userfile><userfile>" + std::string(kClockUtf8) + "</userfile>",
       std::nullopt,
       std::nullopt,
       {"a&b.ini", kClockSjis}},
  };
  for (const Case& c : cases) {
    // The dirname after the body shows that no version or userfile form stops the reading of later
    // fields.
    const std::string text = "<exegadget>" + c.body + "<dirname>d</dirname></exegadget>";
    GadgetDescriptor d;
    ASSERT_TRUE(d.Parse(text.data(), static_cast<unsigned>(text.size()))) << c.body;
    EXPECT_EQ(d.version, c.version) << c.body;
    const std::optional<AddonVersion> version = d.Version();
    // Turns the parsed version into optional text, so that "no version" and a wrong version both
    // show up in one comparison.
    EXPECT_EQ(version ? std::optional<std::string>(version->Text()) : std::nullopt, c.shown)
        << c.body;
    EXPECT_EQ(d.userfiles, c.userfiles) << c.body;
    EXPECT_EQ(d.dirname, "d") << c.body;
  }
}

// Every userfile is kept while the parser reads, so their number is bounded
// as the nodes of the other fields are.
TEST(GadgetDescriptor, ReadsTheFirstSettingsFilePatternsUpToTheBound) {
  // One pattern more than the bound, with a different value: a list of just "a" shows that the
  // surplus one was dropped and the first ones kept. The text is still accepted, and the title
  // after it still read.
  const size_t bound = GadgetDescriptor::kMaxUserFiles;
  const std::string text = "<exegadget>" + Repeat("<userfile>a</userfile>", bound) +
                           "<userfile>b</userfile><title>t</title></exegadget>";
  GadgetDescriptor d;
  ASSERT_TRUE(d.Parse(text.data(), static_cast<unsigned>(text.size())));
  EXPECT_EQ(d.userfiles, std::vector<std::string>(bound, "a"));
  EXPECT_EQ(d.title, "t");
}

// The position is checked through the text before it, so no offsets need counting. A self-closed
// root has no end tag and is passed over for the next one, an end tag inside a comment doesn't
// count, and a stray "<" after a complete root makes the whole search fail.
TEST(GadgetDescriptor, FindsWhereTheRootsEndTagBegins) {
  struct Case {
    std::string text;
    std::string before;  // what precedes the end tag; none: npos
    bool found;
  };
  const std::string sample = "<?xml version=\"1.0\" ?><exegadget>\n<dirname>d</dirname>\n";
  const Case cases[] = {
      {sample + "</exegadget>", sample, true},
      {sample + "</EXEGADGET>\n<!-- </exegadget> -->", sample, true},
      {"<exegadget><a></a></exegadget><exegadget></exegadget>", "<exegadget><a></a>", true},
      {"<x/><exegadget/><exegadget>y</exegadget>", "<x/><exegadget/><exegadget>y", true},
      {"<exegadget/>", "", false},
      {"<gadget></gadget>", "", false},
      {"<exegadget><a>", "", false},
      {"<exegadget></exegadget><", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const size_t at = DescriptorRootEndTag(c.text);
    ASSERT_EQ(at != std::string::npos, c.found) << c.text;
    // With npos, substr would return the whole text, so the prefix is compared only for a found
    // tag.
    if (c.found) {
      EXPECT_EQ(c.text.substr(0, at), c.before) << c.text;
    }
  }
}

// The descriptor that the installer carries: its exact form, and its values.
TEST(GadgetDescriptor, CarriedSample) {
  std::string text = test::ReadBytes(TOVIK_SAMPLE_DESCRIPTOR);
  // Stops here when the file is missing or empty, since back() below needs at least one character.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?><exegadget>\n", 0), 0u);
  EXPECT_EQ(text.back(), '>');  // no line break at the end
  Fields f = ParseText(text);
  EXPECT_TRUE(f.parsed);
  // 32 hexadecimal digits, 4 hyphens and 2 braces.
  EXPECT_EQ(f.guid.size(), 38u);
  EXPECT_EQ(f.gadgetname, "MiniClock");
  EXPECT_EQ(f.title, kClockSjis);
  EXPECT_EQ(f.dirname, "TovikMiniClock");
  // Parsed again because Fields carries neither the version nor the patterns.
  GadgetDescriptor d;
  ASSERT_TRUE(d.Parse(text.data(), static_cast<unsigned>(text.size())));
  EXPECT_EQ(d.version, "1.0");
  EXPECT_TRUE(d.userfiles.empty());
}

}  // namespace
}  // namespace tovik
