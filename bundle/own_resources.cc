#include "bundle/own_resources.h"

#include "bundle/resource_check.h"
#include "platform/file.h"
#include "resources/resource_ids.h"

namespace tovik::bundle {
namespace {

using platform::File;
using platform::ResourcePlace;
using platform::ResourceSource;

// True when the program file at path passes its check value: its structure
// first, then every byte it covers, read from the disk, where Windows keeps
// the running program's file from being written. A damaged installer then
// ends start-up before anything is shown but the box that says so.
bool ProgramIntact(const std::string& path) {
  try {
    File file;
    return !path.empty() && file.OpenRead(path) && PeCheckPasses(ReadAtOf(file), file.Length());
  } catch (const platform::FileError&) {
    return false;
  }
}

// A program whose file failed its check gives its strings only, so that the
// box that tells of the damage bears the installer's caption; none of its
// resources, and nothing is installed from it.
class CheckedResources : public ResourceSource {
 public:
  CheckedResources(std::unique_ptr<ResourceSource> program, bool intact)
      : program_(std::move(program)), intact_(intact) {}

  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    return intact_ && program_->FindResource(type, number, language, bytes);
  }
  bool CopyResourceTo(const std::string& type, uint16_t number, uint16_t language,
                      File& out) const override {
    return intact_ && program_->CopyResourceTo(type, number, language, out);
  }
  bool LocateResource(const std::string& type, uint16_t number, uint16_t language,
                      ResourcePlace* place) const override {
    return intact_ && program_->LocateResource(type, number, language, place);
  }
  bool ContentsIntact() const override { return intact_; }
  bool LoadString(uint16_t number, std::string* text) const override {
    return program_->LoadString(number, text);
  }
  // A Windows program has no named settings: each is a string of the string
  // table after the installer's texts.
  bool LoadSetting(const std::string& name, std::string* value) const override {
    if (name == "downloadPageAddress") return LoadString(TOVIK_STRING_DOWNLOAD_PAGE, value);
    return false;
  }

 private:
  std::unique_ptr<ResourceSource> program_;
  bool intact_;
};

}  // namespace

std::unique_ptr<ResourceSource> CheckedProgramResources(std::unique_ptr<ResourceSource> program,
                                                        const std::string& path) {
  const bool intact = ProgramIntact(path);
  return std::make_unique<CheckedResources>(std::move(program), intact);
}

}  // namespace tovik::bundle
