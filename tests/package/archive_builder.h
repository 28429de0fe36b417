// Pack archives laid out byte by byte for tests, with nothing else, so that
// any test (the installer's too) can include it beside its own helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

inline void Put32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Lays out a well-formed archive: header, entries, then the files' data in
// entry order. Tests then change single fields in the bytes.
class ArchiveBuilder {
 public:
  ArchiveBuilder& Folder(const std::string& name) { return Add(0x10, name, ""); }
  ArchiveBuilder& File(const std::string& name, const std::string& data) {
    return Add(0x20, name, data);
  }
  ArchiveBuilder& Add(uint8_t attributes, const std::string& name, const std::string& data) {
    entries_.push_back({attributes, name, data});
    return *this;
  }

  std::string Build() const {
    size_t dataAt = 20;
    for (const auto& e : entries_) dataAt += 48 + e.name.size() + 1;
    std::string out(20, '\0');
    out[0] = 'A';
    out[1] = 'P';
    Put32(&out, 4, 20);
    Put32(&out, 8, 1);
    Put32(&out, 12, static_cast<uint32_t>(entries_.size()));
    std::string data;
    for (const auto& e : entries_) {
      std::string header(48, '\0');
      header[0] = static_cast<char>(e.attributes);
      header[2] = static_cast<char>(0xE8);  // year 2024 in the first time stamp
      header[3] = 0x07;
      Put32(&header, 36, static_cast<uint32_t>(e.data.size()));
      Put32(&header, 40, static_cast<uint32_t>(dataAt + data.size()));
      Put32(&header, 44, static_cast<uint32_t>(e.name.size() + 1));
      out += header + e.name + '\0';
      data += e.data;
    }
    out += data;
    Put32(&out, 16, static_cast<uint32_t>(out.size()));
    return out;
  }

  // The position of entry i's header in bytes made by Build.
  size_t EntryAt(size_t i) const {
    size_t at = 20;
    for (size_t k = 0; k < i; ++k) at += 48 + entries_[k].name.size() + 1;
    return at;
  }

 private:
  struct Entry {
    uint8_t attributes;
    std::string name;
    std::string data;
  };
  std::vector<Entry> entries_;
};

}  // namespace tovik::test
