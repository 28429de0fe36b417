#include "store/enabled_gadget_list.h"

#include <vector>

#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace tovik {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding='Shift_JIS' ?>";

// Reads the value as a decimal integer the way the host does (leading white
// space and a sign allowed, stopping at the first non-digit, no number at all
// counting as 0) and tells whether it is not 0. Only the digits' being all
// zero matters, so no value is too long to read.
bool ReadsAsNonZero(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (value[i] != '0') return true;
  }
  return false;
}

// Escapes text for the list file without converting it: the file is always
// declared as Shift_JIS, so its names must stay in the local code page even
// when the list was read from a UTF-8 document or from none.
std::string EscapeLocal(const std::string& text) {
  XmlSerializable local;
  local.encoding = "Shift_JIS";
  return local.Escape(text);
}

}  // namespace

bool EnabledGadgetList::Parse(const char* data, unsigned len) {
  entries.clear();
  XmlParser parser;
  parser.Feed(std::string_view(data, len));
  const XmlNode* document = parser.Document();
  if (document == nullptr || parser.IsError() || !parser.IsComplete()) return false;
  DetectEncoding(document);

  std::vector<XmlNode*> elements;
  document->CollectByName("EnableGadget", &elements);
  for (const XmlNode* element : elements) {
    auto gadget = std::make_shared<EnabledGadget>(TextOf(element));
    for (const XmlAttribute& attribute : element->attributes) {
      const std::string name = DecodeText(attribute.name.data(), attribute.name.size());
      const std::string value = DecodeText(attribute.value.data(), attribute.value.size());
      if (EqualsIgnoringAsciiCase(name, "isOpen")) {
        gadget->isOpen = ReadsAsNonZero(value);
      } else if (EqualsIgnoringAsciiCase(name, "basename")) {
        gadget->basename = value;
      }
    }
    std::string key = gadget->basename + "/" + gadget->name;
    entries.emplace(std::move(key), std::move(gadget));  // the first of a key stays
  }
  return true;
}

std::string EnabledGadgetList::Serialize() {
  std::string text = kDeclaration;
  text += "<EnableGadgets>";
  for (const auto& [key, gadget] : entries) {
    text += "<EnableGadget isOpen=\"";
    text += EscapeLocal(gadget->isOpen ? "1" : "0");
    text += "\" basename=\"";
    text += EscapeLocal(gadget->basename);
    text += "\">";
    text += EscapeLocal(gadget->name);
    text += "</EnableGadget>";
  }
  text += "</EnableGadgets>";
  return text;
}

bool EnabledGadgetList::Load() { return LoadFromFile(path); }

bool EnabledGadgetList::Save() { return SaveToFile(path); }

}  // namespace tovik
