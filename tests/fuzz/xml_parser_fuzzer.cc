// The XML parser fed one byte at a time, as the readers feed it, and then
// everything that readers do with the tree: both searches, the decoding of
// texts, and freeing it. The stack is kept small, so that a walk or a
// destructor that recurses with the nesting overflows here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "tests/fuzz/fuzz_util.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

// Every node below root (not root) whose name matches, depth first in document
// order, found with a walk of its own.
std::vector<const XmlNode*> NodesNamed(const XmlNode& root, std::string_view name) {
  std::vector<const XmlNode*> found;
  std::vector<const XmlNode*> pending;
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) {
    pending.push_back(it->get());
  }
  while (!pending.empty()) {
    const XmlNode* node = pending.back();
    pending.pop_back();
    if (platform::EqualsIgnoringAsciiCase(node->name, name)) found.push_back(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      pending.push_back(it->get());
    }
  }
  return found;
}

void CheckTree(const XmlNode& document, XmlSerializable& reader) {
  FUZZ_CHECK(document.parent == nullptr, "the document node has a parent");
  reader.DetectEncoding(&document);
  std::vector<const XmlNode*> pending{&document};
  std::vector<std::string> names;
  // Decoding converts every text through iconv; the first nodes are enough
  // to try it on every kind of text, and the deep inputs stay fast.
  int decodedNodes = 0;
  while (!pending.empty()) {
    const XmlNode* node = pending.back();
    pending.pop_back();
    if (decodedNodes++ < 64) {
      reader.TextOf(node);
      for (const XmlAttribute& attribute : node->attributes) {
        reader.DecodeText(attribute.name.data(), static_cast<unsigned>(attribute.name.size()));
        reader.DecodeText(attribute.value.data(), static_cast<unsigned>(attribute.value.size()));
      }
    }
    for (const auto& child : node->children) {
      FUZZ_CHECK(child->parent == node, "a child's parent is not the node that holds it");
      FUZZ_CHECK(
          child->textOffset >= 0 && static_cast<size_t>(child->textOffset) <= node->text.size(),
          "text offset " << child->textOffset << " beyond the parent's text of "
                         << node->text.size() << " bytes");
      const XmlNode* first = node->FindChild(child->name);
      FUZZ_CHECK(first != nullptr && platform::EqualsIgnoringAsciiCase(first->name, child->name),
                 "FindChild misses the child \"" + fuzz::Printable(child->name) + "\"");
      pending.push_back(child.get());
    }
    if (names.size() < 4) names.push_back(node->name);
  }
  names.push_back("EnableGadget");
  for (const std::string& name : names) {
    std::vector<XmlNode*> collected{nullptr};  // CollectByName appends
    int32_t count = document.CollectByName(name, &collected);
    std::vector<const XmlNode*> expected = NodesNamed(document, name);
    FUZZ_CHECK(count == static_cast<int32_t>(expected.size()) &&
                   collected.size() == expected.size() + 1 &&
                   std::equal(expected.begin(), expected.end(), collected.begin() + 1),
               "CollectByName(\"" + fuzz::Printable(name) + "\") gives "
                   << count << " nodes, a walk finds " << expected.size());
  }
}

void FuzzOne(const uint8_t* data, size_t size) {
  XmlParser parser;
  size_t taken = 0;
  for (; taken < size; ++taken) {
    if (parser.Feed(static_cast<char>(data[taken])) != 0) {
      FUZZ_CHECK(parser.IsError(), "a byte was refused outside the error state");
      FUZZ_CHECK(parser.Feed('>') == -1 && parser.Feed('<') == -1, "the error state was left");
      break;
    }
  }
  FUZZ_CHECK(parser.Taken() == taken,
             "the parser counts " << parser.Taken() << " bytes taken, not " << taken);
  FUZZ_CHECK(parser.TagStart() <= taken, "a tag began at " << parser.TagStart());
  FUZZ_CHECK((parser.Document() == nullptr) == (size == 0),
             "the document node should exist exactly when bytes were fed");
  if (parser.Document() == nullptr) return;
  XmlSerializable reader;
  CheckTree(*parser.Document(), reader);
  // The text as a whole, under both kinds of encoding the readers know.
  reader.DecodeText(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  reader.encoding = "Shift_JIS";
  reader.DecodeText(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  // Where no conversion takes place, DecodeText undoes Escape exactly.
  const std::string& text = parser.Document()->text;
  const std::string escaped = reader.Escape(text);
  FUZZ_CHECK(reader.DecodeText(escaped.data(), static_cast<unsigned>(escaped.size())) == text,
             "Escape then DecodeText changes \"" << fuzz::Printable(text) << "\"");
  // The tree is freed with the parser.
}

}  // namespace
}  // namespace tovik

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The parser and the searches need a few kilobytes; a recursion of one
  // frame per level of nesting runs out within the thousand levels of the
  // deep seed.
  tovik::fuzz::LimitMainStack(128 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tovik::FuzzOne(data, size);
  return 0;
}
