// Helpers shared by the store tests: a fresh folder per test, whole-file I/O,
// and an object to save and load.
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
#include "tests/support/test_folder.h"
#include "tests/support/utf8_path.h"
#include "xml/xml_serializable.h"

namespace tovik::testing {

// A folder of its own for the running test, emptied on entry and removed on exit.
class TempFolder {
 public:
  TempFolder() : folder_("store") {}

  const std::filesystem::path& root() const { return folder_.path(); }
  // The native path of name (UTF-8, with "/" between folders) in this folder.
  std::filesystem::path Native(const std::string& name) const { return root() / Utf8Path(name); }
  // The program's form of the path of name in this folder.
  std::string Program(const std::string& name) const {
    return platform::ProgramPath(Native(name).string());
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TestFolder folder_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

}  // namespace tovik::testing
