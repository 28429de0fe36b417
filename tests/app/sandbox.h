// A private world for one test: its own config, runtime and temp folders, a
// host folder and a registry in memory, so that nothing of the real user is
// touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/local_text.h"
#include "tests/app/fakes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"

namespace tovik::test {

namespace fs = std::filesystem;

// A list that holds one gadget of the user's own, "clock".
inline constexpr char kClockList[] =
    "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
    "<EnableGadget isOpen=\"0\" basename=\"gadget\">clock</EnableGadget></EnableGadgets>";

// The user's folders as the platform keeps them, pointed at a sandbox's own
// while this lives: the configuration, the runtime folder and the temporary
// folder. One implementation per platform: posix/sandbox_world.cc,
// win32/sandbox_world.cc.
class UserWorld {
 public:
  // Points the user's folders at root/config, root/runtime and root/tmp.
  explicit UserWorld(const fs::path& root);
  // Puts back everything that was changed.
  ~UserWorld() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  }
  UserWorld(const UserWorld&) = delete;
  UserWorld& operator=(const UserWorld&) = delete;

 private:
  // Sets the variable until the end.
  void SetVariable(const char* name, const fs::path& value) {
    std::optional<std::string> old = platform::GetEnvironmentValue(name);
    platform::SetEnvironmentValue(name, value.string());
    undo_.push_back([name, old] { platform::SetEnvironmentValue(name, old); });
  }

  fs::path root_;
  std::vector<std::function<void()>> undo_;
};

class Sandbox {
  // Named after the test, so that a death test's child, which Windows starts
  // afresh, finds its parent's sandbox. Declared first: made before root,
  // removed last.
  TestFolder folder_{"installer"};

 public:
  Sandbox() : root(MakeSandboxFolders(folder_.path())), world_(root) {}

  fs::path host() const { return root / "host"; }
  // The host folder in the program's form, as the installer names it.
  std::string hostPath() const { return platform::ProgramPath(host().string()); }
  fs::path tmp() const { return root / "tmp"; }

  // Registers value (UTF-8 text, as a native path's string() gives it) as the
  // host's folder, as the host's own setup does; the registry gives it back in
  // the local code page.
  void RegisterHost(const std::string& value) {
    registry.values[{"Software\\TOVIK", "path"}] = platform::Utf8ToLocalEscaped(value);
  }
  void RegisterHost() { RegisterHost(host().string()); }

  // The sandbox's folder.
  const fs::path root;
  // The current user's registry, with no host until a test registers one.
  FakeRegistry registry;

 private:
  static fs::path MakeSandboxFolders(const fs::path& root) {
    for (const char* sub : {"config", "runtime", "tmp", "host"}) fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    return root;
  }

  UserWorld world_;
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

}  // namespace tovik::test
