/*
 * Feeds an XML text to the parser byte by byte and, once the document proves complete, copies the
 * texts of four children of its root into the object's fields.
 */
#include "package/gadget_descriptor.h"

#include "xml/xml_parser.h"

namespace tovik {

bool GadgetDescriptor::Parse(const char* data, unsigned len) {
  if (data == nullptr && len > 0) return false;
  XmlParser parser;
  for (unsigned i = 0; i < len; ++i) {
    if (parser.Feed(data[i]) != 0) break;
  }
  if (parser.IsError() || !parser.IsComplete() || parser.Document() == nullptr) return false;

  const XmlNode* root = parser.Document()->FindChild("exegadget");
  // A complete document with another root still counts as parsed; the fields keep their values.
  if (root == nullptr) return true;
  // The values are always read as UTF-8: the declaration's encoding is not
  // consulted.
  struct Field {
    const char* element;
    std::string* value;
  };
  const Field fields[] = {
      {"gadgetname", &gadgetname}, {"guid", &guid}, {"title", &title}, {"dirname", &dirname}};
  for (const Field& field : fields) {
    if (const XmlNode* node = root->FindChild(field.element)) *field.value = TextOf(node);
  }
  return true;
}

}  // namespace tovik
