// The host's list of enabled gadgets, kept in the XML file "engadget.xml".
#pragma once

#include <map>
#include <memory>
#include <string>

#include "store/mbcs_compare.h"
#include "xml/xml_serializable.h"

namespace tovik {

// One entry of the list. Texts are in the local code page.
struct EnabledGadget {
  explicit EnabledGadget(std::string gadgetName) : name(std::move(gadgetName)) {}

  std::string name;
  bool isOpen = false;
  std::string basename;
};

// Entries by key, in the multibyte order of the local code page. An entry read
// from a file has the key basename + "/" + name.
using EnabledGadgetMap = std::map<std::string, std::shared_ptr<EnabledGadget>, MbcsLess>;

class EnabledGadgetList : public XmlSerializable {
 public:
  // An empty list kept in the file at listPath (program form).
  explicit EnabledGadgetList(std::string listPath) : path(std::move(listPath)) {}

  // Replaces entries with every EnableGadget element of the document, wherever
  // it stands; false, with no entries, for a document the parser rejects or
  // that is incomplete. Sets encoding from the declaration.
  [[nodiscard]] bool Parse(const char* data, unsigned len) override;
  // The list file for entries in key order, on one line. Names are written in
  // the local code page, which the declaration names, whatever encoding holds.
  std::string Serialize() override;
  // Reads the file at path; false, entries then untouched, when it is missing or
  // cannot be opened; false when it holds no list. A failing read throws FileError.
  [[nodiscard]] bool Load() override;
  // Replaces the file at path with Serialize(), atomically; false on failure,
  // the old file then unchanged.
  [[nodiscard]] bool Save() override;

  EnabledGadgetMap entries;
  std::string path;
};

}  // namespace tovik
