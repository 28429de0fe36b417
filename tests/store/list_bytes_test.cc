// The bytes that reading, registering and writing the list produce, pinned
// for lists that use every corner of the format: references, Shift_JIS and
// UTF-8 names, attributes in any order and case, comments, CDATA, nested and
// self-closed elements, equal keys. A change in how the list is read or
// written must leave every byte of these files as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/enabled_gadget_list.h"
#include "store/register_gadget.h"
#include "tests/store/store_test_util.h"

namespace tovik {
namespace {

// Every registration writes through the real disk.
platform::RealDisk disk;

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A list document made from a seed: the same seed gives the same bytes on
// every platform and with every compiler, since only the engine's raw output
// is used and the draws come in a fixed order: two draws are never operands
// of one expression, whose order of evaluation is the compiler's choice (GCC
// and Clang differ).
class ListMaker {
 public:
  explicit ListMaker(uint32_t seed) : rng_(seed) {}

  std::string Document(int entries, bool utf8) {
    utf8_ = utf8;
    std::string doc = utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           : "<?xml version='1.0' encoding='Shift_JIS'?>";
    doc += Pick({"", "\r\n", "\n"});
    doc += Pick({"<EnableGadgets>", "<enablegadgets >", "<List a='1'>"});
    for (int i = 0; i < entries; ++i) {
      doc += Pick({"", "", "\r\n", "\n\t", " "});
      doc += Entry(0);
    }
    doc += "</" + std::string(doc.find("<List") != std::string::npos ? "List" : "EnableGadgets") +
           ">" + Pick({"", "\r\n"});
    return doc;
  }

  // A name that the documents of this maker use often.
  std::string CommonName() { return Name(); }

 private:
  uint32_t Next(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::string Pick(std::initializer_list<const char*> options) {
    return *(options.begin() + Next(static_cast<uint32_t>(options.size())));
  }

  // One character of a name: ASCII, a reference, or a Japanese character in
  // the document's encoding, now and then a byte that is no valid character.
  std::string Char() {
    switch (Next(14)) {
      case 0:
        return Pick({"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&AMP;", "&nbsp;", "&#49;"});
      case 1:
        // Japanese: "ソ" and "表" end in a backslash byte, "ー" in "[".
        return utf8_ ? Pick({"\xE3\x82\xBD", "\xE8\xA1\xA8", "\xE3\x83\xBC", "\xEF\xBD\xB1"})
                     : Pick({"\x83\x5C", "\x95\x5C", "\x81\x5B", "\x82\xA0", "\x88\x9F", "\xB1"});
      case 2:
        return utf8_ ? Pick({"\xC3", "\xFF", "\xE3\x82"}) : Pick({"\x82", "\xFD", "\x80", "\xA0"});
      case 3:
        return Pick({" ", "/", "'", "\"", ">", "-"});
      default: {
        char first = Next(2) ? 'a' : 'A';
        return std::string(1, static_cast<char>(first + Next(26)));
      }
    }
  }

  // Names share long beginnings, and now and then are equal.
  std::string Name() {
    std::string name = Pick({"", "Clock", "Clock Clock Clock ", "\x83\x5C\x83\x74\x83\x67 ",
                             "Clock Clock Clock Clock Calendar "});
    if (utf8_ && !name.empty() && name[0] == '\x83') name = "\xE3\x82\xBD\xE3\x83\x95 ";
    int n = static_cast<int>(Next(5));
    for (int i = 0; i < n; ++i) name += Char();
    return name;
  }

  std::string Value(const std::string& name) {
    std::string value;
    if (name == "isopen") {
      value = Pick({"1", "0", "-1", " 7", "+3x", "0001", "", "yes", "-0", "2", "&#49;"});
    } else if (name == "basename") {
      value = Pick({"gadget", "gadget", "", "g", "a&amp;b", "weird/base", "\x95\x5C"});
      if (utf8_ && value == "\x95\x5C") value = "\xE8\xA1\xA8";
    } else {
      value = Name();
    }
    // A value in quotes of either kind, the other kind inside it unescaped.
    std::string quote = Next(2) ? "\"" : "'";
    std::string inner;
    for (char c : value) {
      if (std::string(1, c) != quote) inner += c;
    }
    return quote + inner + quote;
  }

  std::string Attributes() {
    std::string text;
    int n = static_cast<int>(Next(5));
    for (int i = 0; i < n; ++i) {
      std::string name = Pick({"isopen", "basename", "isopen", "basename", "other"});
      std::string written = name == "isopen"     ? Pick({"isOpen", "ISOPEN", "IsOpen"})
                            : name == "basename" ? Pick({"basename", "BaseName", "BASENAME"})
                                                 : "x";
      std::string value = Value(name);
      text += Pick({" ", "  ", "\t", "\r\n"}) + written + "=" + value;
    }
    return text;
  }

  std::string Entry(int depth) {
    std::string tag = Pick(
        {"EnableGadget", "EnableGadget", "EnableGadget", "enablegadget", "ENABLEGADGET", "Other"});
    std::string space = Pick({"", "", " "});
    std::string open = "<" + tag + Attributes() + space;
    if (Next(12) == 0) return open + "/>";
    std::string body;
    int parts = 1 + static_cast<int>(Next(3));
    for (int i = 0; i < parts; ++i) {
      switch (Next(depth < 2 ? 9 : 7)) {
        case 0:
          body += "<!-- <EnableGadget>c</EnableGadget> -->";
          break;
        case 1:
          body += "<![CDATA[<x>&amp;]]>";
          break;
        case 2:
          body += "<?pi x?>";
          break;
        case 7:
        case 8:
          body += Entry(depth + 1);
          break;
        default:
          body += Name();
          break;
      }
    }
    return open + ">" + body + "</" + tag + ">";
  }

  std::mt19937 rng_;
  bool utf8_ = false;
};

TEST(ListBytes, VariedListReadsRegistersAndWritesAsPinned) {
  // Escapes, Shift_JIS names (with backslash trailing bytes), attributes in
  // odd order and case, an unknown reference, a comment and a nested entry.
  const std::string text =
      "<?xml version='1.0' encoding='Shift_JIS'?>\r\n<EnableGadgets>\r\n"
      "<EnableGadget basename='gadget' isOpen='1'>Clock &amp; &lt;Co&gt;</EnableGadget>\r\n"
      "<EnableGadget\tBASENAME=\"gadget\"\r\n ISOPEN='0' "
      "x='y'>\x83\x5C\x83\x74\x83\x67</EnableGadget>"
      "<enablegadget isOpen=' 7' basename=\"a&amp;b\">&quot;q&apos;&nbsp;</enablegadget>"
      "<EnableGadget isOpen='1' basename='gadget'>\x95\x5C<!-- x -->\xB1</EnableGadget>"
      "<EnableGadget isOpen='0'>up<EnableGadget basename='g'>in</EnableGadget>per</EnableGadget>"
      "<EnableGadget isOpen='1' basename='gadget'/>"
      "<EnableGadget basename='gadget' isOpen='1'>Clock &amp; &lt;Co&gt;</EnableGadget>"
      "</EnableGadgets>\r\n";
  TestFolder folder{"store"};
  WriteBytes(folder.Native("engadget.xml"), text);
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "\x83\x5C\x83\x74\x83\x67"));
  ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "new one"));
  EXPECT_EQ(ReadBytes(folder.Native("engadget.xml")),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
            "<EnableGadget isOpen=\"0\" basename=\"\">upper</EnableGadget>"
            "<EnableGadget isOpen=\"1\" basename=\"a&amp;b\">&quot;q&apos;</EnableGadget>"
            "<EnableGadget isOpen=\"0\" basename=\"g\">in</EnableGadget>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">Clock &amp; &lt;Co&gt;</EnableGadget>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">\x83\x5C\x83\x74\x83\x67</EnableGadget>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">\x95\x5C\xB1</EnableGadget>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">new one</EnableGadget>"
            "</EnableGadgets>");
}

// Generated lists, in both encodings: the list written after registering a
// name the list holds and one it does not, as a hash of its bytes.
TEST(ListBytes, GeneratedListsWriteThePinnedBytes) {
  const struct {
    uint32_t seed;
    bool utf8;
    size_t entries;    // after loading
    size_t size;       // of the file written
    uint64_t loaded;   // hash of the list as loaded, serialized
    uint64_t written;  // hash of the file written
  } cases[] = {
      {1, false, 1032, 80135, 0x3e2f0cc3301619abull, 0x1b5c7a9fcfe808e2ull},
      {2, true, 1031, 78353, 0xcafb6faf822e9961ull, 0xfee29bd6d15965d3ull},
      {3, false, 989, 76781, 0xe5f8547104946605ull, 0x2458cd66fe8be48aull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    ListMaker maker(c.seed);
    const std::string text = maker.Document(1500, c.utf8);
    TestFolder folder{"store"};
    WriteBytes(folder.Native("engadget.xml"), text);

    EnabledGadgetList list(folder.Program("engadget.xml"));
    ASSERT_TRUE(list.Load());
    const std::string serialized = list.Serialize();
    std::string name = maker.CommonName();
    if (c.utf8) name = "Clock";
    ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), name));
    ASSERT_TRUE(RegisterGadget(disk, folder.Program("engadget.xml"), "gadget that was not there"));
    const std::string written = ReadBytes(folder.Native("engadget.xml"));
    EXPECT_EQ(list.entries.size(), c.entries);
    EXPECT_EQ(Fnv1a(serialized), c.loaded);
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(Fnv1a(written), c.written);

    // A list as written, so in key order, reads and writes back as it is.
    EnabledGadgetList again(folder.Program("engadget.xml"));
    ASSERT_TRUE(again.Parse(serialized.data(), static_cast<unsigned>(serialized.size())));
    EXPECT_EQ(again.Serialize(), serialized);
  }
}

}  // namespace
}  // namespace tovik
