/*
 * Writes program, body and trailer in one forward pass. The records are laid out first, because
 * the body header holds their count and each padding depends on the offsets before it. Then the
 * program and the body go through one InstallerOut, whose length and checksum, once it is
 * finished, fill the trailer.
 */
#include "bundle/bundle_writer.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "bundle/resource_check.h"

namespace tovik::bundle {

using platform::NativePath;

namespace {

// What goes to the file at once: the small records gather here, and a large
// resource passes through it a piece at a time.
constexpr size_t kBufferSize = 1024 * 1024;

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// The file as it is written: every byte passes through Put or Copy, which
// keep its length and its checksum.
class InstallerOut {
 public:
  explicit InstallerOut(File& out) : out_(out), buffer_(std::make_unique<char[]>(kBufferSize)) {}

  void Put(const char* data, size_t size) {
    while (size > 0) {
      // Copy can leave the buffer exactly full; n is then 0, and the Drain below makes room for
      // the next round.
      size_t n = std::min(size, kBufferSize - used_);
      std::copy(data, data + n, buffer_.get() + used_);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == kBufferSize) Drain();
    }
  }

  // Copies range through the buffer; false when its file ends before it.
  bool Copy(const FileRange& range) {
    range.file->Seek(range.offset);
    uint64_t left = range.size;
    while (left > 0) {
      // Room is made before reading, since a read of 0 bytes would be taken for the end of the
      // file.
      if (used_ == kBufferSize) Drain();
      size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBufferSize - used_));
      size_t got = range.file->Read(buffer_.get() + used_, want);
      if (got == 0) return false;
      used_ += got;
      left -= got;
    }
    return true;
  }

  // Writes what is left; the length and checksum are final then.
  void Finish() { Drain(); }
  uint64_t size() const { return size_; }
  uint32_t crc() const { return sum_.crc(); }

 private:
  // The one place where size_ and sum_ move, so both lag behind by the used_ bytes still in the
  // buffer.
  void Drain() {
    sum_.Add(buffer_.get(), used_);
    size_ += used_;
    out_.Write(buffer_.get(), used_);
    used_ = 0;
  }

  File& out_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t size_ = 0;
  CheckCrc sum_;
};

}  // namespace

bool WriteBundle(const FileRange& program, const ResourceBundle& bundle,
                 const BundleFileData& fileData, File& out, std::string* error) {
  const std::vector<BundleEntry>& entries = bundle.entries();
  // Entries are matched by address, not by content: for a pointer to a copy of an entry nothing is
  // found, and the data in memory is written instead.
  auto rangeOf = [&fileData](const BundleEntry& entry) -> const FileRange* {
    for (const auto& [which, where] : fileData) {
      if (which == &entry) return &where;
    }
    return nullptr;
  };
  std::vector<BundleRecordHead> records;
  uint32_t count = 0;
  size_t failed = 0;
  // Runs before the first write, so a refusal here leaves out untouched. The sizes given must be
  // those written below, or the data would miss its boundary.
  if (!LayOutBundleRecords(
          program.size, entries,
          [&rangeOf](const BundleEntry& e) {
            const FileRange* range = rangeOf(e);
            return range ? range->size : e.data.size();
          },
          &records, &count, &failed)) {
    if (failed == entries.size()) return Fail(error, "the resources are too many for a bundle");
    const BundleEntry& entry = entries[failed];
    return Fail(error, "the resource " + entry.type + " " +
                           (entry.name.empty() ? std::to_string(entry.number) : entry.name) +
                           " is too large for a bundle");
  }
  InstallerOut body(out);
  if (!body.Copy(program)) {
    return Fail(error, NativePath(program.file->path()) + ": changed while it was read");
  }
  const uint64_t programSize = program.size;
  std::string head;
  AppendBundleBodyHeader(count, &head);
  body.Put(head.data(), head.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const BundleEntry& entry = entries[i];
    const FileRange* range = rangeOf(entry);
    body.Put(records[i].padding.data(), records[i].padding.size());
    body.Put(records[i].head.data(), records[i].head.size());
    if (range == nullptr) {
      body.Put(entry.data.data(), entry.data.size());
    } else if (!body.Copy(*range)) {
      return Fail(error, NativePath(range->file->path()) + ": changed while it was read");
    }
  }
  body.Finish();
  std::string trailer;
  // size() counts the program too, which the trailer's body size leaves out, while the checksum
  // covers it.
  AppendBundleTrailer(body.size() - programSize, body.crc(), &trailer);
  // Goes straight to out: the length and checksum are already taken, and Finish has emptied the
  // buffer, so the trailer lands last.
  out.Write(trailer.data(), trailer.size());
  return true;
}

}  // namespace tovik::bundle
