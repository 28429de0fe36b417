// A private world for one test: its own config, runtime and temp folders and
// a host folder, so that nothing of the real user is touched.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tovik::testing {

namespace fs = std::filesystem;

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "tovik-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    root = mkdtemp(buffer.data());
    for (const char* sub : {"config", "runtime", "tmp", "host"}) fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    Set("XDG_CONFIG_HOME", root / "config");
    Set("XDG_RUNTIME_DIR", root / "runtime");
    Set("TMPDIR", root / "tmp");
  }
  ~Sandbox() {
    for (const auto& [name, value] : saved_) {
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path host() const { return root / "host"; }
  fs::path tmp() const { return root / "tmp"; }

  // Registers the host folder as the host's registry value would.
  void RegisterHost(const std::string& value) const {
    fs::create_directories(root / "config" / "TOVIK");
    WriteFile(root / "config" / "TOVIK" / "path", value);
  }
  void RegisterHost() const { RegisterHost(host().string()); }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path root;

 private:
  void Set(const std::string& name, const fs::path& value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A pack archive made by hand: entries in order, folders marked by a trailing
// backslash in their names here (the mark is not stored).
inline std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto put32 = [](std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string index, data;
  uint32_t indexSize = 20;
  for (const auto& [name, content] : entries) {
    bool folder = !name.empty() && name.back() == '\\';
    indexSize += 48 + static_cast<uint32_t>(name.size() - (folder ? 1 : 0) + 1);
  }
  for (const auto& [rawName, content] : entries) {
    bool folder = !rawName.empty() && rawName.back() == '\\';
    std::string name = folder ? rawName.substr(0, rawName.size() - 1) : rawName;
    std::string header(48, '\0');
    header[0] = folder ? 0x10 : 0x20;
    std::string fields;
    put32(&fields, folder ? 0 : static_cast<uint32_t>(content.size()));
    put32(&fields, indexSize + static_cast<uint32_t>(data.size()));
    put32(&fields, static_cast<uint32_t>(name.size() + 1));
    header.replace(36, 12, fields);
    index += header + name + '\0';
    if (!folder) data += content;
  }
  std::string archive = "AP";
  archive.append(2, '\0');
  put32(&archive, 20);
  put32(&archive, 1);
  put32(&archive, static_cast<uint32_t>(entries.size()));
  put32(&archive, static_cast<uint32_t>(20 + index.size() + data.size()));
  return archive + index + data;
}

}  // namespace tovik::testing
