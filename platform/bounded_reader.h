// One stretch of bytes read from its first byte to its last, out of an open
// file through a buffer of 64 KiB or out of memory: many small reads cost few
// system calls, a stretch of any size takes the same small memory, and no
// read goes past the stretch's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file.h"

namespace tovik::platform {

class Disk;

class BoundedReader {
 public:
  // The stretch of size bytes of file that begins at start. The reader puts
  // the file's position where it reads, so the file may be used between two
  // calls; it must stay open while the reader is used.
  BoundedReader(File& file, uint64_t start, uint64_t size);
  // The same, reading through disk (see Disk), so that a test can fail a read.
  BoundedReader(Disk& disk, File& file, uint64_t start, uint64_t size);
  // The stretch of file from start to the file's end (empty when start lies
  // past it).
  static BoundedReader ToEnd(File& file, uint64_t start);
  // A stretch held in memory, which must outlive the reader.
  BoundedReader(const char* data, uint64_t size);

  // Bytes taken or passed over, and bytes left in the stretch.
  uint64_t position() const { return position_; }
  uint64_t remaining() const { return size_ - position_; }

  // watch is shown every byte taken or passed over, in order, in pieces.
  void Watch(std::function<void(const char* bytes, size_t count)> watch) {
    watch_ = std::move(watch);
  }

  // Takes the next n bytes into out, or passes over them when out is null
  // (in a file without reading them, unless they are watched).
  // False when the stretch ends first (nothing is taken then) or the file
  // gives fewer bytes than the stretch promised (it shrank while read): the
  // stretch then ends where the file gave out, and every later call fails.
  [[nodiscard]] bool Take(void* out, uint64_t n);

 private:
  [[nodiscard]] bool Refill();

  File* file_ = nullptr;
  Disk* disk_ = nullptr;
  const char* data_ = nullptr;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  std::vector<char> buffer_;
  size_t bufferPos_ = 0;
  size_t bufferLength_ = 0;
  std::function<void(const char*, size_t)> watch_;
};

}  // namespace tovik::platform
