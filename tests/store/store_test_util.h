// Helpers shared by the store tests: an object to save and load, and a
// failing replacement; the test folder and whole-file I/O are in
// tests/support/.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/replace_file.h"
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
