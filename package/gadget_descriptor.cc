#include "package/gadget_descriptor.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "platform/ascii.h"
#include "xml/xml_parser.h"

namespace tovik {
namespace {

constexpr std::string_view kRoot = "exegadget";
constexpr std::string_view kFields[] = {"gadgetname", "guid", "title", "dirname", "version"};
// Every one of these is read, not only the first.
constexpr std::string_view kListField = "userfile";

// Keeps only the nodes that the fields are read from, the first root of its
// name among the document's children and the first child of each field's
// name inside it (the first kMaxUserFiles of the list's), and drops every
// other node once it is closed: a descriptor of many elements costs no more
// memory than one of a few.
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
    if (platform::EqualsIgnoringAsciiCase(node.name, kListField) &&
        listKept_ < GadgetDescriptor::kMaxUserFiles) {
      ++listKept_;
      return true;
    }
    return false;
  }

  bool rootKept() const { return rootKept_; }

 private:
  const XmlParser& parser_;
  bool rootKept_ = false;
  size_t listKept_ = 0;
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
  for (size_t i = 0; i < std::size(values); ++i) {
    if (const XmlNode* node = root->FindChild(kFields[i])) *values[i] = TextOf(node);
  }
  if (const XmlNode* node = root->FindChild("version")) version = TextOf(node);
  std::vector<std::string> patterns;
  for (const auto& child : root->children) {
    if (platform::EqualsIgnoringAsciiCase(child->name, kListField)) {
      patterns.push_back(TextOf(child.get()));
    }
  }
  if (!patterns.empty()) userfiles = std::move(patterns);
  return true;
}

std::optional<AddonVersion> GadgetDescriptor::Version() const {
  if (!version) return std::nullopt;
  return ParseAddonVersion(*version);
}

size_t DescriptorRootEndTag(std::string_view document) {
  XmlParser parser;
  DescriptorNodes nodes(parser);
  parser.SetListener(&nodes);
  size_t rootClosedAt = std::string_view::npos;
  for (size_t i = 0; i < document.size(); ++i) {
    if (parser.Feed(document[i]) != 0) return std::string_view::npos;
    if (rootClosedAt == std::string_view::npos && nodes.rootKept()) rootClosedAt = i;
  }
  if (!parser.IsComplete() || rootClosedAt == std::string_view::npos) return std::string_view::npos;
  // The root closes on the ">" of its end tag, which holds no other "<".
  return document.rfind('<', rootClosedAt);
}

}  // namespace tovik
