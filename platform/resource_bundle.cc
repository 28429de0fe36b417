#include "platform/resource_bundle.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ascii.h"
#include "platform/bounded_reader.h"
#include "platform/bundle_writer.h"
#include "platform/file.h"
#include "platform/little_endian.h"
#include "platform/local_text.h"

namespace tovik::platform {
namespace {

// The format's fixed parts, shared with the writer (platform/bundle_writer.h).
constexpr auto& kBodyMagic = kBundleBodyMagic;
constexpr auto& kTrailerMagic = kBundleTrailerMagic;
constexpr uint32_t kVersion = kBundleVersion;
constexpr size_t kBodyHeaderSize = kBundleBodyHeaderSize;
constexpr size_t kRecordHeaderSize = kBundleRecordHeaderSize;
// Data up to this size is read into memory when a bundle is opened where it
// lies; larger data (the add-on's archive) is read or copied when asked for,
// so that the memory a bundle takes does not grow with its resources.
constexpr uint64_t kKeepInMemory = 64 * 1024;
constexpr uint64_t kKeepEverything = std::numeric_limits<uint64_t>::max();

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

// Where the data of an entry that was not read into memory lies in the body.
struct DataPlace {
  size_t entry = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Reads the records of a body, out of memory or out of a file, and checks its
// checksum over every byte that passes, so that a body of any size is checked
// in the same small memory. Data of up to keepLimit bytes is read into the
// entries; larger data is passed over (and checksummed) and its place noted
// instead.
bool ParseBody(BoundedReader reader, uint32_t crc, uint64_t keepLimit,
               std::vector<BundleEntry>* entries, std::vector<DataPlace>* places) {
  uint32_t sum = 0;
  reader.Watch([&sum](const char* bytes, size_t count) { sum = Crc32(bytes, count, sum); });
  char header[kBodyHeaderSize];
  if (!reader.Take(header, sizeof header)) return false;
  if (std::memcmp(header, kBodyMagic, sizeof kBodyMagic) != 0) return false;
  if (GetLe(header + 8, 4) != kVersion) return false;
  uint64_t count = GetLe(header + 12, 4);
  // Every record takes at least its header and a one-byte type, so a count
  // that the body cannot hold is refused before anything is reserved.
  if (count > reader.remaining() / (kRecordHeaderSize + 1)) return false;
  entries->reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    char r[kRecordHeaderSize];
    if (!reader.Take(r, sizeof r)) return false;
    uint64_t typeLength = GetLe(r, 1);
    uint64_t nameLength = GetLe(r + 1, 1);
    uint64_t dataSize = GetLe(r + 6, 4);
    // The sizes are checked against what is left before any memory is taken.
    if (typeLength == 0 || reader.remaining() < typeLength + nameLength + dataSize) return false;
    BundleEntry entry;
    entry.number = static_cast<uint16_t>(GetLe(r + 2, 2));
    entry.language = static_cast<uint16_t>(GetLe(r + 4, 2));
    entry.type.resize(typeLength);
    entry.name.resize(nameLength);
    if (!reader.Take(entry.type.data(), typeLength) || !reader.Take(entry.name.data(), nameLength))
      return false;
    if (dataSize <= keepLimit) {
      entry.data.resize(dataSize);
      if (!reader.Take(entry.data.data(), dataSize)) return false;
    } else {
      places->push_back(DataPlace{entries->size(), reader.position(), dataSize});
      if (!reader.Take(nullptr, dataSize)) return false;
    }
    entries->push_back(std::move(entry));
  }
  return reader.remaining() == 0 && sum == crc;
}

// Finds the trailer at the end of the open file and reads the body before it.
// programSize, when given, receives the file's length without the bundle (the
// whole length when there is no valid bundle).
bool ReadBundleOfFile(File& in, uint64_t keepLimit, std::vector<BundleEntry>* entries,
                      std::vector<DataPlace>* places, uint64_t* bodyStart, uint64_t* programSize) {
  uint64_t length = in.Length();
  if (programSize != nullptr) *programSize = length;
  if (length < kBundleTrailerSize) return false;
  uint64_t available = length - kBundleTrailerSize;
  char trailerBytes[kBundleTrailerSize];
  in.Seek(available);
  if (in.Read(trailerBytes, sizeof trailerBytes) != sizeof trailerBytes) return false;
  Trailer trailer;
  if (!ReadTrailer(trailerBytes, available, &trailer)) return false;
  *bodyStart = available - trailer.bodySize;
  if (!ParseBody(BoundedReader(in, *bodyStart, trailer.bodySize), trailer.crc, keepLimit, entries,
                 places))
    return false;
  if (programSize != nullptr) *programSize = *bodyStart;
  return true;
}

class BundleSource : public ResourceSource {
 public:
  explicit BundleSource(ResourceBundle bundle) : bundle_(std::move(bundle)) {}
  // A bundle whose larger data stays in file, at the given places of its
  // body, to be read or copied when it is asked for.
  BundleSource(ResourceBundle bundle, std::unique_ptr<File> file, uint64_t bodyStart,
               std::vector<DataPlace> places)
      : bundle_(std::move(bundle)),
        file_(std::move(file)),
        bodyStart_(bodyStart),
        places_(std::move(places)) {}

  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    return DataOf(bundle_.Find(type, number, language), bytes);
  }

  bool CopyResourceTo(const std::string& type, uint16_t number, uint16_t language,
                      File& out) const override {
    const BundleEntry* entry = bundle_.Find(type, number, language);
    if (entry == nullptr) return false;
    if (const DataPlace* place = PlaceOf(entry)) {
      return out.CopyFrom(*file_, bodyStart_ + place->offset, place->size) == place->size;
    }
    out.Write(entry->data.data(), entry->data.size());
    return true;
  }

  bool LoadString(uint16_t number, std::string* text) const override {
    std::string bytes;
    if (!DataOf(bundle_.Find(kTypeString, number, kLanguageNeutral), &bytes)) return false;
    *text = Utf8ToLocalText(bytes);
    return true;
  }

  bool LoadSetting(const std::string& name, std::string* value) const override {
    std::string bytes;
    if (!DataOf(bundle_.FindNamed(kTypeSetting, name, kLanguageNeutral), &bytes)) return false;
    *value = Utf8ToLocalText(bytes);
    return true;
  }

 private:
  // The data of entry, from memory or from the file; false for no entry.
  bool DataOf(const BundleEntry* entry, std::string* bytes) const {
    if (entry == nullptr) return false;
    const DataPlace* place = PlaceOf(entry);
    if (place == nullptr) {
      *bytes = entry->data;
      return true;
    }
    if (place->size > std::numeric_limits<size_t>::max()) return false;
    std::string data(static_cast<size_t>(place->size), '\0');
    file_->Seek(bodyStart_ + place->offset);
    if (file_->Read(data.data(), data.size()) != data.size()) return false;
    *bytes = std::move(data);
    return true;
  }

  const DataPlace* PlaceOf(const BundleEntry* entry) const {
    size_t index = static_cast<size_t>(entry - bundle_.entries().data());
    for (const DataPlace& place : places_) {
      if (place.entry == index) return &place;
    }
    return nullptr;
  }

  ResourceBundle bundle_;
  // Mutable: reading moves the file's position, which no caller sees.
  mutable std::unique_ptr<File> file_;
  uint64_t bodyStart_ = 0;
  std::vector<DataPlace> places_;
};

}  // namespace

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  // zlib's, which is several times faster than a table walked a byte at a
  // time; it takes at most 4 GiB a call.
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    auto n = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
    crc = static_cast<uint32_t>(::crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

BundleEntry* ResourceBundle::FindExact(const std::string& type, const std::string& name,
                                       uint16_t number, uint16_t language) {
  for (BundleEntry& entry : entries_) {
    if (EqualsIgnoringAsciiCase(entry.type, type) && entry.name == name && entry.number == number &&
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
    if (!EqualsIgnoringAsciiCase(entry.type, type) || entry.name != name || entry.number != number)
      continue;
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
  if (entries_.size() > std::numeric_limits<uint32_t>::max()) return {};
  std::string body;
  AppendBundleBodyHeader(static_cast<uint32_t>(entries_.size()), &body);
  for (const BundleEntry& entry : entries_) {
    if (!AppendBundleRecordHead(entry, entry.data.size(), &body)) return {};
    body += entry.data;
  }
  std::string out = body;
  AppendBundleTrailer(body.size(), Crc32(body.data(), body.size()), &out);
  return out;
}

bool ResourceBundle::Parse(const std::string& bytes) {
  entries_.clear();
  if (bytes.size() < kBundleTrailerSize) return false;
  uint64_t available = bytes.size() - kBundleTrailerSize;
  Trailer trailer;
  if (!ReadTrailer(bytes.data() + available, available, &trailer)) return false;
  std::vector<BundleEntry> entries;
  std::vector<DataPlace> places;
  BoundedReader reader(bytes.data() + available - trailer.bodySize, trailer.bodySize);
  if (!ParseBody(std::move(reader), trailer.crc, kKeepEverything, &entries, &places)) return false;
  entries_ = std::move(entries);
  return true;
}

bool ResourceBundle::ReadFromFile(const std::string& nativePath, uint64_t* programSize) {
  entries_.clear();
  if (programSize != nullptr) *programSize = 0;
  File in;
  if (!in.OpenRead(ProgramPath(nativePath))) return false;
  std::vector<BundleEntry> entries;
  std::vector<DataPlace> places;
  uint64_t bodyStart = 0;
  try {
    if (!ReadBundleOfFile(in, kKeepEverything, &entries, &places, &bodyStart, programSize))
      return false;
  } catch (const FileError&) {
    return false;
  }
  entries_ = std::move(entries);
  return true;
}

std::unique_ptr<ResourceSource> OpenBundleFile(const std::string& nativePath) {
  auto in = std::make_unique<File>();
  std::vector<BundleEntry> entries;
  std::vector<DataPlace> places;
  uint64_t bodyStart = 0;
  try {
    if (in->OpenRead(ProgramPath(nativePath)) &&
        ReadBundleOfFile(*in, kKeepInMemory, &entries, &places, &bodyStart, nullptr)) {
      ResourceBundle bundle;
      bundle.entries_ = std::move(entries);
      return std::make_unique<BundleSource>(std::move(bundle), std::move(in), bodyStart,
                                            std::move(places));
    }
  } catch (const FileError&) {
  }
  return MakeBundleSource(ResourceBundle());
}

std::unique_ptr<ResourceSource> MakeBundleSource(ResourceBundle bundle) {
  return std::make_unique<BundleSource>(std::move(bundle));
}

}  // namespace tovik::platform
