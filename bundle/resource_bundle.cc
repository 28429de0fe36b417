#include "bundle/resource_bundle.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "bundle/resource_check.h"
#include "platform/ascii.h"
#include "platform/background_check.h"
#include "platform/bounded_reader.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/little_endian.h"
#include "platform/local_text.h"

namespace tovik::bundle {

using platform::BackgroundCheck;
using platform::BoundedReader;
using platform::Crc32;
using platform::EqualsIgnoringAsciiCase;
using platform::FileError;
using platform::GetLe;
using platform::GetLe32;
using platform::kTypeSetting;
using platform::kTypeString;
using platform::ProgramPath;
using platform::ResourcePlace;
using platform::Utf8ToLocalText;
namespace {

// Data up to this size is read into memory when a bundle is opened where it
// lies; larger data (the add-on's archive) is read or copied when asked for,
// so that the memory a bundle takes does not grow with its resources.
constexpr uint64_t kKeepInMemory = 64 * 1024;
constexpr uint64_t kKeepEverything = std::numeric_limits<uint64_t>::max();

struct Trailer {
  uint64_t bodySize = 0;
  uint32_t crc = 0;
  uint32_t version = 0;
};

// A trailer of this format, or of the first one (whose checksum covers the
// body alone), so that the authors' tool can cut an older bundle off.
bool ReadTrailer(const char* p, uint64_t available, Trailer* trailer) {
  if (std::memcmp(p + 16, kBundleTrailerMagic, sizeof kBundleTrailerMagic) != 0) return false;
  trailer->version = GetLe32(p + 12);
  if (trailer->version != kBundleVersion && trailer->version != kBundleFirstVersion) return false;
  trailer->bodySize = GetLe(p, 8);
  trailer->crc = GetLe32(p + 8);
  return trailer->bodySize <= available;
}

// Where the data of an entry lies in the body, and whether it was read into
// memory or stays in the file.
struct DataPlace {
  size_t entry = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  bool inMemory = false;
};

// Reads the records of a body of the given format version, out of memory or
// out of a file; data that is not kept is passed over unread. Data of up to
// keepLimit bytes is read into the entries; larger data is passed over and
// only its place noted.
bool ParseBody(BoundedReader reader, uint32_t version, uint64_t keepLimit,
               std::vector<BundleEntry>* entries, std::vector<DataPlace>* places) {
  char header[kBundleBodyHeaderSize];
  if (!reader.Take(header, sizeof header)) return false;
  if (std::memcmp(header, kBundleBodyMagic, sizeof kBundleBodyMagic) != 0) return false;
  if (GetLe(header + 8, 4) != version) return false;
  uint64_t count = GetLe(header + 12, 4);
  // Every record takes at least its header and a one-byte type, so a count
  // that the body cannot hold is refused before anything is reserved.
  if (count > reader.remaining() / (kBundleRecordHeaderSize + 1)) return false;
  entries->reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    char r[kBundleRecordHeaderSize];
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
    // Padding holds nothing to find; it is passed over, and not carried on
    // when the bundle is written again.
    if (EqualsIgnoringAsciiCase(entry.type, kBundlePadType)) {
      if (!reader.Take(nullptr, dataSize)) return false;
      continue;
    }
    const bool keep = dataSize <= keepLimit;
    places->push_back(DataPlace{entries->size(), reader.position(), dataSize, keep});
    if (keep) {
      entry.data.resize(dataSize);
      if (!reader.Take(entry.data.data(), dataSize)) return false;
    } else if (!reader.Take(nullptr, dataSize)) {
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return reader.remaining() == 0;
}

// Where the body lies in its file of length bytes, and what its trailer says.
struct BodyPlace {
  uint64_t start = 0;
  uint64_t length = 0;
  Trailer trailer;
};

// Whether the file's bytes have the checksum of its bundle's trailer: read in
// pieces, giving up once stop (when given) is set.
bool FileIntact(File& file, const BodyPlace& body, const std::atomic<bool>* stop,
                PieceCrcs* pieces = nullptr) {
  try {
    return BundleCheckPasses(ReadAtOf(file),
                             BundleCheckCoverage(body.trailer.version, body.start, body.length),
                             body.trailer.crc, stop, pieces);
  } catch (const FileError&) {
    return false;
  }
}

// Finds the trailer at the end of the open file and reads the body before it,
// checking the checksum when checkSum is set. programSize, when given,
// receives the file's length without the bundle (the whole length when there
// is no valid bundle).
bool ReadBundleOfFile(File& in, uint64_t keepLimit, bool checkSum,
                      std::vector<BundleEntry>* entries, std::vector<DataPlace>* places,
                      BodyPlace* body, uint64_t* programSize) {
  uint64_t length = in.Length();
  if (programSize != nullptr) *programSize = length;
  if (length < kBundleTrailerSize) return false;
  uint64_t available = length - kBundleTrailerSize;
  char trailerBytes[kBundleTrailerSize];
  in.Seek(available);
  if (in.Read(trailerBytes, sizeof trailerBytes) != sizeof trailerBytes) return false;
  if (!ReadTrailer(trailerBytes, available, &body->trailer)) return false;
  body->start = available - body->trailer.bodySize;
  body->length = length;
  if (!ParseBody(BoundedReader(in, body->start, body->trailer.bodySize), body->trailer.version,
                 keepLimit, entries, places) ||
      (checkSum && !FileIntact(in, *body, nullptr)))
    return false;
  if (programSize != nullptr) *programSize = body->start;
  return true;
}

class BundleSource : public ResourceSource {
 public:
  explicit BundleSource(ResourceBundle bundle) : bundle_(std::move(bundle)) {}
  // A bundle whose larger data stays in file, at the given places of its
  // body, to be read or copied when it is asked for; programPath names the
  // file, and check, when given, tells whether the body is intact.
  BundleSource(ResourceBundle bundle, std::unique_ptr<File> file, std::string programPath,
               uint64_t bodyStart, std::vector<DataPlace> places, std::shared_ptr<PieceCrcs> pieces,
               std::unique_ptr<BackgroundCheck> check)
      : bundle_(std::move(bundle)),
        file_(std::move(file)),
        programPath_(std::move(programPath)),
        bodyStart_(bodyStart),
        places_(std::move(places)),
        pieces_(std::move(pieces)),
        check_(std::move(check)) {}

  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    return DataOf(bundle_.Find(type, number, language), bytes);
  }

  bool CopyResourceTo(const std::string& type, uint16_t number, uint16_t language,
                      File& out) const override {
    const BundleEntry* entry = bundle_.Find(type, number, language);
    if (entry == nullptr) return false;
    if (const DataPlace* place = InFile(entry)) {
      return out.CopyFrom(*file_, bodyStart_ + place->offset, place->size) == place->size;
    }
    out.Write(entry->data.data(), entry->data.size());
    return true;
  }

  bool LocateResource(const std::string& type, uint16_t number, uint16_t language,
                      ResourcePlace* place) const override {
    const BundleEntry* entry = bundle_.Find(type, number, language);
    if (entry == nullptr || file_ == nullptr) return false;
    const DataPlace* found = PlaceOf(entry);
    if (found == nullptr) return false;
    *place = ResourcePlace{programPath_, bodyStart_ + found->offset, found->size, file_.get(),
                           pieces_.get()};
    return true;
  }

  bool ContentsIntact() const override { return check_ == nullptr || check_->Passed(); }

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
    const DataPlace* place = InFile(entry);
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

  // The place of entry's data when it was left in the file.
  const DataPlace* InFile(const BundleEntry* entry) const {
    const DataPlace* place = PlaceOf(entry);
    return place != nullptr && !place->inMemory ? place : nullptr;
  }

  ResourceBundle bundle_;
  // Mutable: reading moves the file's position, which no caller sees.
  mutable std::unique_ptr<File> file_;
  std::string programPath_;
  uint64_t bodyStart_ = 0;
  std::vector<DataPlace> places_;
  // The check's CRC-32s of the file's pieces, read through file_.
  std::shared_ptr<PieceCrcs> pieces_;
  mutable std::unique_ptr<BackgroundCheck> check_;
};

}  // namespace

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

std::string ResourceBundle::Serialize(std::string_view program) const {
  std::vector<BundleRecordHead> records;
  uint32_t count = 0;
  size_t failed = 0;
  if (!LayOutBundleRecords(
          program.size(), entries_, [](const BundleEntry& e) { return e.data.size(); }, &records,
          &count, &failed)) {
    return {};
  }
  std::string out(program);
  AppendBundleBodyHeader(count, &out);
  for (size_t i = 0; i < entries_.size(); ++i) {
    out += records[i].padding;
    out += records[i].head;
    out += entries_[i].data;
  }
  AppendBundleTrailer(out.size() - program.size(), Crc32(out.data(), out.size()), &out);
  return out;
}

bool ResourceBundle::Parse(const std::string& bytes) {
  entries_.clear();
  if (bytes.size() < kBundleTrailerSize) return false;
  uint64_t available = bytes.size() - kBundleTrailerSize;
  BodyPlace body;
  if (!ReadTrailer(bytes.data() + available, available, &body.trailer)) return false;
  body.start = available - body.trailer.bodySize;
  body.length = bytes.size();
  std::vector<BundleEntry> entries;
  std::vector<DataPlace> places;
  BoundedReader reader(bytes.data() + body.start, body.trailer.bodySize);
  if (!ParseBody(std::move(reader), body.trailer.version, kKeepEverything, &entries, &places))
    return false;
  const ReadAt read = [&bytes](uint64_t offset, char* out, size_t size) {
    if (offset > bytes.size() || bytes.size() - offset < size) return false;
    std::copy_n(bytes.data() + offset, size, out);
    return true;
  };
  if (!BundleCheckPasses(read, BundleCheckCoverage(body.trailer.version, body.start, body.length),
                         body.trailer.crc, nullptr))
    return false;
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
  BodyPlace body;
  try {
    if (!ReadBundleOfFile(in, kKeepEverything, true, &entries, &places, &body, programSize))
      return false;
  } catch (const FileError&) {
    return false;
  }
  entries_ = std::move(entries);
  return true;
}

std::unique_ptr<ResourceSource> OpenBundleFile(const std::string& nativePath) {
  const std::string path = ProgramPath(nativePath);
  auto in = std::make_unique<File>();
  auto checked = std::make_unique<File>();
  std::vector<BundleEntry> entries;
  std::vector<DataPlace> places;
  BodyPlace body;
  try {
    // The structure is read and checked now; the checksum of the whole file
    // is computed beside whatever the program does next, on a handle of its
    // own, and ContentsIntact waits for it. Only this format's bundle is
    // taken: the first one's checksum leaves the program unchecked.
    if (in->OpenRead(path) && checked->OpenRead(path) &&
        ReadBundleOfFile(*in, kKeepInMemory, false, &entries, &places, &body, nullptr) &&
        body.trailer.version == kBundleVersion) {
      ResourceBundle bundle;
      bundle.entries_ = std::move(entries);
      // The check keeps the CRC-32s of what it reads, so that the archive's
      // files can be copied by the kernel and still be recorded with theirs.
      auto pieces = std::make_shared<PieceCrcs>(ReadAtOf(*in), body.length);
      auto check =
          std::make_unique<BackgroundCheck>([file = std::shared_ptr<File>(std::move(checked)), body,
                                             pieces](const std::atomic<bool>& stop) {
            const bool intact = FileIntact(*file, body, &stop, pieces.get());
            pieces->End();
            return intact;
          });
      return std::make_unique<BundleSource>(std::move(bundle), std::move(in), path, body.start,
                                            std::move(places), std::move(pieces), std::move(check));
    }
  } catch (const FileError&) {
  }
  return MakeBundleSource(ResourceBundle());
}

std::unique_ptr<ResourceSource> MakeBundleSource(ResourceBundle bundle) {
  return std::make_unique<BundleSource>(std::move(bundle));
}

}  // namespace tovik::bundle
