// The backing file's tests save and load an object of their own; the test
// folder, whole-file I/O and the failing disk are in tests/support/.
#pragma once

#include <string>

#include "tests/support/failing_disk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"
#include "xml/xml_serializable.h"

namespace tovik::test {

// An object that writes a fixed text and records what it was asked to parse.
class Recorder : public XmlSerializable {
 public:
  bool Parse(const char* data, unsigned len) override {
    ++parses;
    parsed.assign(data, len);
    return answer;
  }
  std::string Serialize() override { return text; }

  std::string text;
  bool answer = true;
  int parses = 0;
  std::string parsed;
};

}  // namespace tovik::test
