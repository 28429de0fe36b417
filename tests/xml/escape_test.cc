/*
 * Text is escaped for XML and decoded again through XmlSerializable, whose encoding field decides
 * whether the bytes are converted as well. Under UTF-8 the document side is UTF-8 and the program
 * side Shift_JIS; under the other encodings tested the bytes pass as they are. DetectEncoding sets
 * that field from a parsed document, so it has to run before text is decoded if the declaration is
 * to count. FeedAll supplies the parsed documents.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/xml/xml_test_util.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

using test::FeedAll;

// "ダミー" in Shift_JIS and in UTF-8.
const std::string kDummySjis = "\x83\x5F\x83\x7E\x81\x5B";
const std::string kDummyUtf8 = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";

XmlSerializable WithEncoding(const std::string& encoding) {
  XmlSerializable s;
  s.encoding = encoding;
  return s;
}

// The length is passed with the pointer, so a zero byte inside the text reaches DecodeText.
std::string Decode(const XmlSerializable& s, const std::string& text) {
  return s.DecodeText(text.data(), static_cast<unsigned>(text.size()));
}

// On a plain XmlSerializable, Parse reports success while Serialize gives nothing and Load and
// Save report failure.
TEST(XmlSerializableTest, BaseOperations) {
  XmlSerializable s;
  EXPECT_EQ(s.encoding, "utf-8");
  EXPECT_TRUE(s.Parse("<a/>", 4));
  EXPECT_EQ(s.Serialize(), "");
  EXPECT_FALSE(s.Load());
  EXPECT_FALSE(s.Save());
}

TEST(XmlSerializableTest, IsUtf8EncodingIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(IsUtf8Encoding("utf-8"));
  EXPECT_TRUE(IsUtf8Encoding("UTF-8"));
  EXPECT_TRUE(IsUtf8Encoding("Utf-8"));
  EXPECT_FALSE(IsUtf8Encoding("utf8"));
  EXPECT_FALSE(IsUtf8Encoding(" utf-8"));
  EXPECT_FALSE(IsUtf8Encoding("Shift_JIS"));
}

// A reference runs from "&" to the next ";", and its name is matched in any ASCII case. An unknown
// or empty name is dropped with both its marks, so "x&nbsp;y" gives "xy". Without a ";" the rest
// of the text is lost: "x&y" gives "x".
TEST(XmlSerializableTest, DecodeTextReplacesTheFiveReferences) {
  const XmlSerializable s;
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a &amp; b &LT; &apos;q&apos;", "a & b < 'q'"},
      {"&gt;&quot;&Amp;", ">\"&"},
      {"x&nbsp;y", "xy"},
      {"x&y", "x"},
      {"&#65;", ""},
      {"&&amp;;", ";"},  // the second "&" belongs to the name "&amp"
      {"a;b&;c", "a;bc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(s, c.in), c.out) << c.in;
  EXPECT_EQ(s.DecodeText(nullptr, 0), "");
}

TEST(XmlSerializableTest, DecodeTextConvertsOnlyUnderUtf8) {
  EXPECT_EQ(Decode(WithEncoding("utf-8"), kDummyUtf8 + "&amp;"), kDummySjis + "&");
  EXPECT_EQ(Decode(WithEncoding("UTF-8"), kDummyUtf8), kDummySjis);
  EXPECT_EQ(Decode(WithEncoding("Shift_JIS"), kDummySjis + "&lt;"), kDummySjis + "<");
  // Unconverted text keeps a zero byte; converted text ends at it.
  EXPECT_EQ(Decode(WithEncoding("Shift_JIS"), std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Decode(WithEncoding("utf-8"), std::string("a\0b", 3)), "a");
}

TEST(XmlSerializableTest, TextOfDecodesANodesText) {
  auto r = FeedAll("<r>" + kDummyUtf8 + " &amp; <b/>x</r>");
  const XmlSerializable s;
  const XmlNode* root = r.parser->Document()->FindChild("r");
  // The text before and after the child is joined, and the child itself leaves no trace.
  EXPECT_EQ(s.TextOf(root), kDummySjis + " & x");
  EXPECT_EQ(s.TextOf(nullptr), "");
}

// The last encoding attribute wins, its name is matched in any ASCII case, and its value is
// decoded like other text. Starting from "stale" shows that a document without a declaration sets
// "utf-8" and does not merely keep what was there.
TEST(XmlSerializableTest, DetectEncodingReadsTheDeclaration) {
  struct Case {
    std::string doc;
    std::string encoding;
  } cases[] = {
      {"<?xml version='1.0' encoding='Shift_JIS'?><r/>", "Shift_JIS"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>", "Shift_JIS"},
      {"<?XML ENCODING='euc-jp'?><r/>", "euc-jp"},
      {"<?xml encoding='a' encoding='b'?>", "b"},
      {"<?xml encoding='S&amp;J'?>", "S&J"},
      {"<?xml version='1.0'?><r/>", "utf-8"},
      {"<r/>", "utf-8"},
      // Only a direct child of the document node counts.
      {"<r><?xml encoding='x'?></r>", "utf-8"},
  };
  for (const Case& c : cases) {
    auto r = FeedAll(c.doc);
    XmlSerializable s = WithEncoding("stale");
    s.DetectEncoding(r.parser->Document());
    EXPECT_EQ(s.encoding, c.encoding) << c.doc;
  }
  // No document at all resets the encoding in the same way.
  XmlSerializable s = WithEncoding("stale");
  s.DetectEncoding(nullptr);
  EXPECT_EQ(s.encoding, "utf-8");
}

TEST(XmlSerializableTest, DetectEncodingDecodesLaterAttributesUnderTheNewEncoding) {
  // After encoding='x' the Shift_JIS bytes of the next value pass unconverted.
  auto r = FeedAll("<?xml encoding='x' encoding='" + kDummySjis + "'?>");
  // Under utf-8 these bytes would be malformed and come out changed, so the result shows which
  // encoding was in force.
  XmlSerializable s;
  s.DetectEncoding(r.parser->Document());
  EXPECT_EQ(s.encoding, kDummySjis);
}

TEST(XmlSerializableTest, EscapeWritesTheFiveReferences) {
  const XmlSerializable s = WithEncoding("Shift_JIS");
  EXPECT_EQ(s.Escape("a<b & 'c' \"d\">"), "a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;");
  // Escape does not recognize text that is already escaped, so it must be applied exactly once.
  EXPECT_EQ(s.Escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(s.Escape(""), "");
  EXPECT_EQ(s.Escape("\t\r\n\x01\x7F"), "\t\r\n\x01\x7F");
  // Trailing bytes of double-byte characters are never one of the five.
  EXPECT_EQ(s.Escape(kDummySjis), kDummySjis);
}

// AppendEscaped does no conversion, hence the comparison with Escape under Shift_JIS. For "&" the
// text becomes "head&amp;", nine bytes, and EscapedLength must give 5, the total less the four of
// "head". The last text has zero bytes at both ends, which must be kept and counted.
TEST(XmlSerializableTest, AppendEscapedAddsToTheTextAndCountsWhatItAdds) {
  for (const std::string& text :
       {std::string(""), std::string("plain"), std::string("&"), std::string("a<b & 'c' \"d\">"),
        kDummySjis + "&&", std::string("\0<\0", 3)}) {
    std::string out = "head";
    AppendEscaped(text, &out);
    EXPECT_EQ(out, "head" + WithEncoding("Shift_JIS").Escape(text)) << text;
    EXPECT_EQ(EscapedLength(text), out.size() - 4) << text;
  }
}

TEST(XmlSerializableTest, EscapeConvertsOnlyUnderUtf8) {
  EXPECT_EQ(WithEncoding("utf-8").Escape(kDummySjis), kDummyUtf8);
  EXPECT_EQ(WithEncoding("UTF-8").Escape(kDummySjis + "&"), kDummyUtf8 + "&amp;");
  EXPECT_EQ(WithEncoding("Shift_JIS").Escape(kDummySjis), kDummySjis);
  // The conversion ends at the zero byte, so the "<" behind it never appears, not even escaped.
  EXPECT_EQ(WithEncoding("utf-8").Escape(std::string("a\0<", 3)), "a");
}

// Texts that look like references are the hard cases: "&lt;" is escaped to "&amp;lt;", and
// decoding must stop after one round instead of going on to "<". No text here holds a zero byte,
// since under utf-8 it would not come back whole.
TEST(XmlSerializableTest, DecodeTextUndoesEscape) {
  const std::string texts[] = {
      "&",
      "<",
      ">",
      "\"",
      "'",
      "&<>\"'",
      "a &amp; b",
      "&lt;&gt;",
      "plain",
      "",
      kDummySjis + " <" + kDummySjis + "> & '\\' \r\n",
  };
  for (const char* encoding : {"utf-8", "Shift_JIS"}) {
    const XmlSerializable s = WithEncoding(encoding);
    for (const std::string& text : texts) {
      EXPECT_EQ(Decode(s, s.Escape(text)), text) << encoding << ": " << text;
    }
  }
}

// An escaped text placed in a document and read back through the parser
// comes out as it went in, both as element text and as attribute value.
TEST(XmlSerializableTest, EscapedTextSurvivesTheParser) {
  const XmlSerializable s;
  // Unescaped, the quote would end the attribute value and "<a" would open an element.
  const std::string text = kDummySjis + " <a href=\"x\">&'/>";
  const std::string doc = "<r v=\"" + s.Escape(text) + "\">" + s.Escape(text) + "</r>";
  auto r = FeedAll(doc);
  ASSERT_TRUE(r.parser->IsComplete());
  const XmlNode* root = r.parser->Document()->FindChild("r");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(s.TextOf(root), text);
  const XmlAttribute& v = root->attributes.at(0);
  EXPECT_EQ(v.name, "v");
  // The parser keeps the attribute value as written in the document, so it still has to be decoded
  // here, while TextOf decodes by itself.
  EXPECT_EQ(Decode(s, v.value), text);
}

}  // namespace
}  // namespace tovik
