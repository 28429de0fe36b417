#include "package/gadget_descriptor.h"

#include <iterator>
#include <string_view>

#include "platform/ascii.h"
#include "xml/xml_parser.h"

namespace tovik {
namespace {

constexpr std::string_view kRoot = "exegadget";
constexpr std::string_view kFields[] = {"gadgetname", "guid", "title", "dirname"};

// Keeps only the nodes that the fields are read from, the first root of its
// name among the document's children and the first child of each field's
// name inside it, and drops every other node once it is closed: a descriptor
// of many elements costs no more memory than one of a few.
class DescriptorNodes : public XmlParser::Listener {
 public:
  explicit DescriptorNodes(const XmlParser& parser) : parser_(parser) {}

  void OnTag(XmlNode&) override {}

  bool OnClose(XmlNode& node) override {
    const XmlNode* document = parser_.Document();
    if (node.parent == document) {
      if (rootKept_ || !platform::EqualsIgnoringAsciiCase(node.name, kRoot)) return false;
      rootKept_ = true;
      return true;
    }
    // A child of the document's child that is still open, which becomes the
    // root kept when it closes if no root came before it.
    const XmlNode* parent = node.parent;
    if (rootKept_ || parent->parent != document ||
        !platform::EqualsIgnoringAsciiCase(parent->name, kRoot)) {
      return false;
    }
    for (std::string_view field : kFields) {
      if (platform::EqualsIgnoringAsciiCase(node.name, field)) {
        return parent->FindChild(field) == &node;
      }
    }
    return false;
  }

 private:
  const XmlParser& parser_;
  bool rootKept_ = false;
};

}  // namespace

bool GadgetDescriptor::Parse(const char* data, unsigned len) {
  if (data == nullptr && len > 0) return false;
  XmlParser parser;
  DescriptorNodes nodes(parser);
  parser.SetListener(&nodes);
  if (len > 0) (void)parser.Feed(std::string_view(data, len));
  if (parser.IsError() || !parser.IsComplete() || parser.Document() == nullptr) return false;

  const XmlNode* root = parser.Document()->FindChild(kRoot);
  if (root == nullptr) return true;
  // The values are always read as UTF-8: the declaration's encoding is not
  // consulted.
  std::string* const values[] = {&gadgetname, &guid, &title, &dirname};
  for (size_t i = 0; i < std::size(kFields); ++i) {
    if (const XmlNode* node = root->FindChild(kFields[i])) *values[i] = TextOf(node);
  }
  return true;
}

}  // namespace tovik
