#include "platform/resource_bundle.h"

#include <array>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/local_text.h"

namespace tovik::platform {
namespace {

constexpr char kBodyMagic[8] = {'T', 'O', 'V', 'I', 'K', 'R', 'E', 'S'};
constexpr char kTrailerMagic[8] = {'T', 'O', 'V', 'I', 'K', 'E', 'N', 'D'};
constexpr uint32_t kVersion = 1;
constexpr size_t kBodyHeaderSize = 16;
constexpr size_t kRecordHeaderSize = 10;

void PutLe(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLe(const char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

bool SameType(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

struct Trailer {
  uint64_t bodySize = 0;
  uint32_t crc = 0;
};

bool ReadTrailer(const char* p, uint64_t available, Trailer* trailer) {
  if (std::memcmp(p + 16, kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
  if (GetLe(p + 12, 4) != kVersion) return false;
  trailer->bodySize = GetLe(p, 8);
  trailer->crc = static_cast<uint32_t>(GetLe(p + 8, 4));
  return trailer->bodySize <= available;
}

// Reads the records of a body whose size and checksum are already known good.
bool ParseBody(const char* body, uint64_t size, std::vector<BundleEntry>* entries) {
  if (size < kBodyHeaderSize || std::memcmp(body, kBodyMagic, sizeof kBodyMagic) != 0) return false;
  if (GetLe(body + 8, 4) != kVersion) return false;
  uint64_t count = GetLe(body + 12, 4);
  // Every record takes at least its header and a one-byte type, so a count
  // that the body cannot hold is refused before anything is reserved.
  if (count > (size - kBodyHeaderSize) / (kRecordHeaderSize + 1)) return false;
  entries->reserve(count);
  uint64_t pos = kBodyHeaderSize;
  for (uint64_t i = 0; i < count; ++i) {
    if (size - pos < kRecordHeaderSize) return false;
    const char* r = body + pos;
    uint64_t typeLength = GetLe(r, 1);
    uint64_t nameLength = GetLe(r + 1, 1);
    uint64_t dataSize = GetLe(r + 6, 4);
    pos += kRecordHeaderSize;
    if (typeLength == 0 || size - pos < typeLength + nameLength + dataSize) return false;
    BundleEntry entry;
    entry.number = static_cast<uint16_t>(GetLe(r + 2, 2));
    entry.language = static_cast<uint16_t>(GetLe(r + 4, 2));
    entry.type.assign(body + pos, typeLength);
    entry.name.assign(body + pos + typeLength, nameLength);
    entry.data.assign(body + pos + typeLength + nameLength, dataSize);
    pos += typeLength + nameLength + dataSize;
    entries->push_back(std::move(entry));
  }
  return pos == size;
}

class BundleSource : public ResourceSource {
 public:
  explicit BundleSource(ResourceBundle bundle) : bundle_(std::move(bundle)) {}

  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    const BundleEntry* entry = bundle_.Find(type, number, language);
    if (entry == nullptr) return false;
    *bytes = entry->data;
    return true;
  }

  bool LoadString(uint16_t number, std::string* text) const override {
    const BundleEntry* entry = bundle_.Find(kTypeString, number, kLanguageNeutral);
    if (entry == nullptr) return false;
    *text = Utf8ToLocalText(entry->data);
    return true;
  }

  bool LoadSetting(const std::string& name, std::string* value) const override {
    const BundleEntry* entry = bundle_.FindNamed(kTypeSetting, name, kLanguageNeutral);
    if (entry == nullptr) return false;
    *value = Utf8ToLocalText(entry->data);
    return true;
  }

 private:
  ResourceBundle bundle_;
};

}  // namespace

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

BundleEntry* ResourceBundle::FindExact(const std::string& type, const std::string& name,
                                       uint16_t number, uint16_t language) {
  for (BundleEntry& entry : entries_) {
    if (SameType(entry.type, type) && entry.name == name && entry.number == number &&
        entry.language == language) {
      return &entry;
    }
  }
  return nullptr;
}

void ResourceBundle::Add(const std::string& type, uint16_t number, uint16_t language,
                         std::string data) {
  if (BundleEntry* entry = FindExact(type, "", number, language)) {
    entry->data = std::move(data);
    return;
  }
  entries_.push_back(BundleEntry{type, "", number, language, std::move(data)});
}

void ResourceBundle::AddNamed(const std::string& type, const std::string& name, uint16_t language,
                              std::string data) {
  if (BundleEntry* entry = FindExact(type, name, 0, language)) {
    entry->data = std::move(data);
    return;
  }
  entries_.push_back(BundleEntry{type, name, 0, language, std::move(data)});
}

const BundleEntry* ResourceBundle::Lookup(const std::string& type, const std::string& name,
                                          uint16_t number, uint16_t language) const {
  const BundleEntry* anyLanguage = nullptr;
  for (const BundleEntry& entry : entries_) {
    if (!SameType(entry.type, type) || entry.name != name || entry.number != number) continue;
    if (entry.language == language) return &entry;
    if (anyLanguage == nullptr) anyLanguage = &entry;
  }
  return language == kLanguageNeutral ? anyLanguage : nullptr;
}

const BundleEntry* ResourceBundle::Find(const std::string& type, uint16_t number,
                                        uint16_t language) const {
  return Lookup(type, "", number, language);
}

const BundleEntry* ResourceBundle::FindNamed(const std::string& type, const std::string& name,
                                             uint16_t language) const {
  return Lookup(type, name, 0, language);
}

std::string ResourceBundle::Serialize() const {
  constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
  if (entries_.size() > kMax32) return {};
  std::string body(kBodyMagic, sizeof kBodyMagic);
  PutLe(&body, kVersion, 4);
  PutLe(&body, entries_.size(), 4);
  for (const BundleEntry& entry : entries_) {
    if (entry.type.empty() || entry.type.size() > 255 || entry.name.size() > 255 ||
        entry.data.size() >= kMax32) {
      return {};
    }
    PutLe(&body, entry.type.size(), 1);
    PutLe(&body, entry.name.size(), 1);
    PutLe(&body, entry.number, 2);
    PutLe(&body, entry.language, 2);
    PutLe(&body, entry.data.size(), 4);
    body += entry.type;
    body += entry.name;
    body += entry.data;
  }
  std::string out = body;
  PutLe(&out, body.size(), 8);
  PutLe(&out, Crc32(body.data(), body.size()), 4);
  PutLe(&out, kVersion, 4);
  out.append(kTrailerMagic, sizeof kTrailerMagic);
  return out;
}

bool ResourceBundle::Parse(const std::string& bytes) {
  entries_.clear();
  if (bytes.size() < kBundleTrailerSize) return false;
  uint64_t available = bytes.size() - kBundleTrailerSize;
  Trailer trailer;
  if (!ReadTrailer(bytes.data() + available, available, &trailer)) return false;
  const char* body = bytes.data() + available - trailer.bodySize;
  if (Crc32(body, trailer.bodySize) != trailer.crc) return false;
  std::vector<BundleEntry> entries;
  if (!ParseBody(body, trailer.bodySize, &entries)) return false;
  entries_ = std::move(entries);
  return true;
}

bool ResourceBundle::ReadFromFile(const std::string& nativePath, uint64_t* programSize) {
  entries_.clear();
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  if (end < 0) return false;
  uint64_t length = static_cast<uint64_t>(end);
  if (programSize != nullptr) *programSize = length;
  if (length < kBundleTrailerSize) return false;
  uint64_t available = length - kBundleTrailerSize;
  char trailerBytes[kBundleTrailerSize];
  in.seekg(static_cast<std::streamoff>(available));
  if (!in.read(trailerBytes, sizeof trailerBytes)) return false;
  Trailer trailer;
  // The body's size is checked against the file before anything is
  // allocated, so a lying trailer costs no memory.
  if (!ReadTrailer(trailerBytes, available, &trailer)) return false;
  if (trailer.bodySize > std::numeric_limits<size_t>::max()) return false;
  std::string body(static_cast<size_t>(trailer.bodySize), '\0');
  in.seekg(static_cast<std::streamoff>(available - trailer.bodySize));
  if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return false;
  if (Crc32(body.data(), body.size()) != trailer.crc) return false;
  std::vector<BundleEntry> entries;
  if (!ParseBody(body.data(), body.size(), &entries)) return false;
  entries_ = std::move(entries);
  if (programSize != nullptr) *programSize = available - trailer.bodySize;
  return true;
}

std::unique_ptr<ResourceSource> MakeBundleSource(ResourceBundle bundle) {
  return std::make_unique<BundleSource>(std::move(bundle));
}

}  // namespace tovik::platform
