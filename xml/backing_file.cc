// Reading and writing the backing file of an XmlSerializable.

#include <limits>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "xml/xml_serializable.h"

namespace tovik {

namespace {

// Opens the file at path for reading a document from it and tells its
// length; false when it cannot be opened or is too long to be a document
// (Parse takes an unsigned length, so a larger file cannot be one of ours),
// with problem set to why: the file layer's problem, or TooLarge.
bool OpenDocument(platform::File* file, const std::string& path, size_t* length,
                  platform::FileProblem* problem) {
  // An open that finds no regular file refuses by itself, without an error
  // of the system's.
  platform::SetLastFileProblem(platform::FileProblem::Other);
  if (!file->OpenRead(path)) {
    *problem = platform::LastFileProblem();
    return false;
  }
  const uint64_t n = file->Length();
  if (n > std::numeric_limits<unsigned>::max()) {
    *problem = platform::FileProblem::TooLarge;
    return false;
  }
  *length = static_cast<size_t>(n);
  return true;
}

}  // namespace

bool XmlSerializable::LoadFromFile(const std::string& path) {
  platform::File file;
  size_t n = 0;
  platform::FileProblem problem = platform::FileProblem::Other;
  if (!OpenDocument(&file, path, &n, &problem)) return false;
  auto buffer = std::make_unique_for_overwrite<char[]>(n == 0 ? 1 : n);
  // A file that shrank while it was read is not handed on as a document: its
  // missing tail would be garbage, and a half-written list must not be taken
  // for the whole one.
  if (file.Read(buffer.get(), n) != n) return false;
  const bool parsed = Parse(buffer.get(), static_cast<unsigned>(n));
  file.Close();
  return parsed;
}

bool ReadFileInPieces(const std::string& path, const std::function<void(uint64_t length)>& begin,
                      const std::function<void(std::string_view piece)>& take,
                      platform::FileProblem* problem) {
  platform::FileProblem ignored = platform::FileProblem::Other;
  if (problem == nullptr) problem = &ignored;
  platform::File file;
  size_t left = 0;
  if (!OpenDocument(&file, path, &left, problem)) return false;
  begin(left);
  // Small enough to stay in the processor's cache while the piece is read.
  constexpr size_t kPiece = size_t{256} << 10;
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  while (left > 0) {
    const size_t n = file.Read(buffer.get(), left < kPiece ? left : kPiece);
    if (n == 0) {
      // It shrank, as LoadFromFile refuses.
      *problem = platform::FileProblem::Unreadable;
      return false;
    }
    take(std::string_view(buffer.get(), n));
    left -= n;
  }
  file.Close();
  return true;
}

bool XmlSerializable::SaveToFile(const std::string& path) {
  return platform::ReplaceFileContents(path, Serialize());
}

bool XmlSerializable::SaveToFile(const std::string& path, platform::Disk& disk,
                                 platform::FileProblem* problem) {
  return platform::ReplaceFileContents(disk, path, Serialize(), problem);
}

}  // namespace tovik
