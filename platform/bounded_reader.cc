#include "platform/bounded_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/disk.h"

namespace tovik::platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

BoundedReader::BoundedReader(File& file, uint64_t start, uint64_t size)
    : file_(&file), start_(start), size_(size) {}

BoundedReader::BoundedReader(Disk& disk, File& file, uint64_t start, uint64_t size)
    : file_(&file), disk_(&disk), start_(start), size_(size) {}

BoundedReader BoundedReader::ToEnd(File& file, uint64_t start) {
  uint64_t length = file.Length();
  return BoundedReader(file, start, start < length ? length - start : 0);
}

BoundedReader::BoundedReader(const char* data, uint64_t size) : data_(data), size_(size) {}

bool BoundedReader::Take(void* out, uint64_t n) {
  if (n > remaining()) return false;
  // Bytes that nobody looks at are passed over in the file without reading
  // them; what was buffered of them is dropped.
  if (out == nullptr && !watch_ && file_ != nullptr) {
    uint64_t buffered = bufferLength_ - bufferPos_;
    if (n > buffered) {
      bufferPos_ = bufferLength_ = 0;
      position_ += n;
      return true;
    }
  }
  auto* to = static_cast<char*>(out);
  while (n > 0) {
    const char* from;
    size_t k;
    if (data_ != nullptr) {
      from = data_ + position_;
      k = static_cast<size_t>(n);
    } else {
      if (bufferPos_ == bufferLength_ && !Refill()) return false;
      from = buffer_.data() + bufferPos_;
      k = static_cast<size_t>(std::min<uint64_t>(n, bufferLength_ - bufferPos_));
      bufferPos_ += k;
    }
    if (watch_) watch_(from, k);
    if (to != nullptr) {
      std::memcpy(to, from, k);
      to += k;
    }
    position_ += k;
    n -= k;
  }
  return true;
}

bool BoundedReader::Refill() {
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  size_t want = static_cast<size_t>(std::min<uint64_t>(remaining(), buffer_.size()));
  if (want == 0) return false;
  file_->Seek(start_ + position_);
  size_t got = disk_ != nullptr ? disk_->Read(*file_, buffer_.data(), want)
                                : file_->Read(buffer_.data(), want);
  bufferPos_ = 0;
  bufferLength_ = 0;
  if (got != want) {
    // What the file still gave is not handed out: a cut stretch is refused
    // as a whole, however far it was read.
    size_ = position_;
    return false;
  }
  bufferLength_ = got;
  return true;
}

}  // namespace tovik::platform
