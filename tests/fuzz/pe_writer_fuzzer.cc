// The PE writer over a stub of arbitrary bytes: the stub is read, the
// installer's kinds of resources are put into it (the archive's data lying
// in a file, as the maker puts it), the image is written and read back, both
// whole and with the archive left out as the maker reads it back. A stub may
// be refused, with one line; one that is taken must give an image that reads
// back with exactly the resources that were put.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "maker/pe_bundle.h"
#include "maker/pe_image.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_util.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;
using fuzz::Printable;

// The archive's stand-in: a file of the process, opened once, whose data a
// resource takes by its range.
class ArchiveFile {
 public:
  ArchiveFile() {
    std::string pattern = (fs::temp_directory_path() / "tovik-fuzz-pe-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    path_ = pattern;
    std::string data;
    for (int i = 0; i < 5001; ++i) data.push_back(static_cast<char>(i * 31 + 7));
    platform::File out;
    if (!out.OpenCreate(platform::ProgramPath(path_))) std::abort();
    out.Write(data.data(), data.size());
    out.Close();
    if (!file_.OpenRead(platform::ProgramPath(path_))) std::abort();
    if (!ScanFileData({&file_, 0, data.size()}, &data_)) std::abort();
  }
  ~ArchiveFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const PeFileData& data() const { return data_; }

 private:
  std::string path_;
  platform::File file_;
  PeFileData data_;
};

std::string Listing(const std::vector<PeResource>& resources) {
  std::string out;
  for (const PeResource& r : resources) {
    out += "\n  " + (r.type.named() ? std::string("named") : std::to_string(r.type.number)) + " " +
           (r.name.named() ? std::string("named") : std::to_string(r.name.number)) + " " +
           std::to_string(r.language) + " " + std::to_string(r.size()) +
           (r.inFile() ? " in a file" : "");
  }
  return out;
}

void FuzzOne(const ArchiveFile& archive, const std::string& stub) {
  PeImage image;
  std::string error;
  if (!image.Read(stub, &error)) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos,
               "a refusal that is not one line: " << Printable(error));
    return;
  }
  PeResource archiveResource{PeId::Name("BIN"), PeId::Number(151), 1041, {}, 0};
  archiveResource.file = archive.data();
  image.Put(archiveResource);
  image.Put({PeId::Name("BIN"), PeId::Number(154), 1041, "<exegadget/>", 0});
  image.Put({PeId::Number(kPeTypeString), PeId::Number(9), 1041, std::string(34, 'S'), 0});
  PeVersionInfo version;
  version.description = u"Fuzz";
  if (!PutVersionInfo(version, &image, &error)) return;
  image.AddCharacteristics(kPeNetRunFromSwap | kPeRemovableRunFromSwap);
  std::vector<PePiece> pieces;
  if (!image.Write(&pieces, &error)) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos,
               "a refusal that is not one line: " << Printable(error));
    return;
  }

  // Read back whole, as Windows has it.
  PeImage whole;
  FUZZ_CHECK(whole.Read(JoinPieces(pieces), &error),
             "the written image cannot be read back: " << Printable(error));
  FUZZ_CHECK(SameResources(whole.resources(), image.resources()),
             "the resources read back differ:\nput:" << Listing(image.resources())
                                                     << "\nread:" << Listing(whole.resources()));

  // Read back with the archive left out, as the maker checks what it wrote.
  std::string bytes;
  std::vector<PeHole> holes;
  uint64_t offset = 0;
  for (const PePiece& piece : pieces) {
    if (piece.inFile()) {
      holes.push_back({offset, piece.file});
    } else {
      bytes += piece.bytes;
    }
    offset += piece.size();
  }
  PeImage holed;
  FUZZ_CHECK(holed.Read(bytes, holes, &error),
             "the written image cannot be read back without its archive: " << Printable(error));
  FUZZ_CHECK(SameResources(holed.resources(), image.resources()),
             "the resources read back without the archive differ:\nput:"
                 << Listing(image.resources()) << "\nread:" << Listing(holed.resources()));
}

}  // namespace
}  // namespace tovik::maker

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovik::maker::ArchiveFile archive;
  tovik::maker::FuzzOne(archive, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
