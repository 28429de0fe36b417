#include "package/pack_writer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "package/pack_names.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/little_endian.h"
#include "platform/path_split.h"
#include "platform/replace_file.h"

namespace tovik {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
// Sizes and offsets are stored in 32 bits, so the whole archive may reach 4294967295 bytes; the
// narrowing casts in WriteTo rely on this limit.
constexpr uint64_t kMaxArchiveSize = std::numeric_limits<uint32_t>::max();

using platform::PutLe16;
using platform::PutLe32;

// Eight 16-bit values, 16 bytes in all, with the day of the week standing before the day of the
// month.
void PutTime(std::string* out, const SystemTime& t) {
  for (uint16_t v :
       {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
    PutLe16(out, v);
  }
}

// The zero bytes before the data of size bytes that would begin at offset:
// enough to start a large file on a page boundary of the archive, so that
// the installer, which copies it from there, copies whole pages; none for a
// small one.
uint64_t DataPadding(uint64_t offset, uint64_t size) {
  return size >= platform::kAlignedDataMinimum ? platform::PaddingToAlign(offset) : 0;
}

// Returns false in every case, so that a caller can report and leave in one statement; a null
// error drops the message.
bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

SystemTime SystemTimeFromUnix(int64_t seconds, int32_t nanoseconds) {
  using namespace std::chrono;
  // The calendar counts the years up to 32767; a moment before the first
  // year that the format holds (0) or after the calendar's last one is taken
  // as the first or the last millisecond of that year.
  constexpr sys_seconds kFirst = sys_days{year{0} / January / 1};
  constexpr sys_seconds kLast = sys_days{year::max() / December / 31} + days{1} - 1s;
  const sys_seconds moment{std::chrono::seconds{
      std::clamp(seconds, kFirst.time_since_epoch().count(), kLast.time_since_epoch().count())}};
  // A clamped moment loses its own fraction. The lower limit is negative and the upper one
  // positive, so the sign tells which was hit: 0 gives millisecond 0, 999999999 gives 999.
  if (moment.time_since_epoch().count() != seconds) nanoseconds = seconds < 0 ? 0 : 999999999;
  // floor rounds towards the past, which keeps the time of day from going negative: second -1
  // becomes 1969-12-31 23:59:59.
  const sys_days date = floor<days>(moment);
  const year_month_day ymd{date};
  const hh_mm_ss time{moment - date};

  SystemTime t;
  t.year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
  t.month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
  t.dayOfWeek = static_cast<uint16_t>(weekday{date}.c_encoding());  // 0 is Sunday
  t.day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<uint16_t>(time.hours().count());
  t.minute = static_cast<uint16_t>(time.minutes().count());
  t.second = static_cast<uint16_t>(time.seconds().count());
  t.milliseconds = static_cast<uint16_t>(std::clamp(nanoseconds / 1000000, 0, 999));
  return t;
}

bool PackStampFromEnvironment(SystemTime* stamp, std::string* error) {
  const std::optional<std::string> value = platform::GetEnvironmentValue("SOURCE_DATE_EPOCH");
  if (!value) {
    *stamp = kPackFixedStamp;
    return true;
  }
  int64_t seconds = 0;
  const char* end = value->data() + value->size();
  const auto [stop, problem] = std::from_chars(value->data(), end, seconds);
  if (value->empty() || (*value)[0] < '0' || (*value)[0] > '9' || problem != std::errc() ||
      stop != end) {
    return Fail(error, "SOURCE_DATE_EPOCH: \"" + *value +
                           "\" is not a number of seconds since 1970-01-01 UTC");
  }
  *stamp = SystemTimeFromUnix(seconds, 0);
  return true;
}

void PackWriter::AddFolder(const std::string& name, const SystemTime& firstTime,
                           const SystemTime& secondTime) {
  Item item;
  item.name = name;
  item.folder = true;
  item.firstTime = firstTime;
  item.secondTime = secondTime;
  items_.push_back(std::move(item));
}

void PackWriter::AddFile(const std::string& name, const std::string& sourcePath, uint64_t size,
                         const SystemTime& firstTime, const SystemTime& secondTime) {
  Item item;
  item.name = name;
  item.sourcePath = sourcePath;
  item.size = size;
  item.firstTime = firstTime;
  item.secondTime = secondTime;
  items_.push_back(std::move(item));
}

bool PackWriter::AddTree(const std::string& folderPath, const std::string& name,
                         std::string* error) {
  if (name.empty())
    return Fail(error, platform::NativePath(folderPath) + ": a folder without a name of its own");
  if (!NameCanBeCreated(name)) {
    return Fail(error, platform::NativePath(folderPath) + ": the name \"" +
                           platform::NativePath(name) +
                           "\" cannot be the top folder of an archive");
  }
  struct Pending {
    std::string path;
    std::string name;
  };
  std::vector<Pending> stack{{folderPath, name}};
  bool top = true;
  while (!stack.empty()) {
    Pending pending = std::move(stack.back());
    stack.pop_back();
    std::string shown = platform::NativePath(pending.path);
    platform::ItemInfo info;
    if (!platform::GetItemInfo(pending.path, &info)) return Fail(error, shown + ": not found");
    using Kind = platform::ItemInfo::Kind;
    if (top && info.kind != Kind::Folder) return Fail(error, shown + ": not a folder");
    top = false;
    const SystemTime& first = treeStamp_;
    const SystemTime& second = treeStamp_;

    if (info.kind == Kind::Link) return Fail(error, shown + ": is a link; links cannot be packed");
    if (info.kind == Kind::Other) return Fail(error, shown + ": is neither a file nor a folder");
    if (info.kind == Kind::File) {
      if (info.size > kMaxArchiveSize)
        return Fail(error, shown + ": larger than an archive can hold");
      platform::File probe;
      if (!probe.OpenRead(pending.path)) return Fail(error, shown + ": cannot be read");
      AddFile(pending.name, pending.path, info.size, first, second);
      continue;
    }

    AddFolder(pending.name, first, second);
    items_.back().sourcePath = pending.path;
    std::vector<std::string> nativeNames;
    if (!platform::ListFolder(pending.path, &nativeNames))
      return Fail(error, shown + ": cannot be read");
    // The names are put in the order of their program form, the one form
    // that is the same on every system, before anything is refused, so that
    // the archive and any error are the same whatever the listing order.
    std::sort(nativeNames.begin(), nativeNames.end());
    std::vector<std::pair<std::string, std::string>> named;  // program name, native name
    // An item is shown in its folder with the platform's own separator: a
    // slash on Linux, a backslash on Windows.
    const std::string shownFolder = platform::NativePath(pending.path + "\\");
    for (const std::string& nativeName : nativeNames) {
      std::string shownChild = shownFolder + nativeName;
      std::string childName;
      if (nativeName.find('\\') != std::string::npos) {
        return Fail(error, shownChild + ": a name with a backslash cannot be packed");
      }
      if (!platform::ExactProgramPath(nativeName, &childName)) {
        return Fail(error, shownChild + ": the name cannot be written in the local code page");
      }
      named.emplace_back(std::move(childName), nativeName);
    }
    std::sort(named.begin(), named.end());
    std::vector<Pending> children;
    std::map<std::string, std::string> byFoldedName;
    for (const auto& [childName, nativeName] : named) {
      std::string shownChild = shownFolder + nativeName;
      auto [it, added] = byFoldedName.emplace(FoldName(childName), nativeName);
      if (!added) {
        return Fail(error,
                    shownChild + ": differs from \"" + it->second + "\" only in letter case");
      }
      // What extraction could not create as it stands is not packed either.
      std::string why;
      if (!NameCanBeCreated(pending.name + "\\" + childName, &why)) {
        return Fail(error, shownChild + ": cannot be packed: " + why);
      }
      children.push_back({pending.path + "\\" + childName, pending.name + "\\" + childName});
    }
    stack.insert(stack.end(), std::make_move_iterator(children.rbegin()),
                 std::make_move_iterator(children.rend()));
  }
  return true;
}

bool PackWriter::AddFolderTree(const std::string& nativeFolder, std::string* error) {
  std::string folderPath;
  if (!platform::FaithfulProgramPath(nativeFolder, &folderPath)) {
    return Fail(error,
                nativeFolder + ": a backslash in a name would be taken for a folder separator");
  }
  std::string storedName;
  if (!platform::StoredName(folderPath, &storedName))
    return Fail(error, nativeFolder + ": not found");
  std::string name;
  if (!platform::ExactProgramPath(storedName, &name)) {
    return Fail(error, nativeFolder + ": the folder's name \"" + storedName +
                           "\" cannot be written in the local code page");
  }
  return AddTree(folderPath, name, error);
}

std::string PackWriter::GatheredItemAt(const std::string& path, bool* folder) const {
  // The folder that holds path is the one named before its last component;
  // a link there is followed, as writing through it would.
  const std::string_view last = platform::SplitProgramPath(path).back();
  const size_t nameStart = static_cast<size_t>(last.data() - path.data());
  const std::string holderPath = nameStart == 0 ? "." : path.substr(0, nameStart);
  platform::FileIdentity target, holder, item;
  const bool exists = platform::GetFileIdentity(path, &target);
  const bool held = platform::GetFileIdentity(holderPath, &holder);
  // A file that would be replaced is named before the folder that holds it;
  // only what exists can be replaced.
  for (bool folders : {false, true}) {
    if (!(folders ? held : exists)) continue;
    for (const Item& i : items_) {
      if (i.folder != folders || i.sourcePath.empty()) continue;
      if (platform::GetFileIdentity(i.sourcePath, &item) && item == (folders ? holder : target)) {
        if (folder != nullptr) *folder = folders;
        return i.sourcePath;
      }
    }
  }
  return {};
}

bool PackWriter::Write(const std::string& archivePath, std::string* error) const {
  std::string shown = platform::NativePath(archivePath);
  // The new archive gets a name of its own until it is complete; a
  // replacement that is not committed takes it away again.
  platform::FileReplacement replacement(archivePath);
  // Nothing of a writer that was killed stays beside the archive for good.
  platform::RemoveStaleReplaceTemps(archivePath);
  if (!replacement.Begin()) return Fail(error, shown + ": " + replacement.cause());
  try {
    if (!WriteTo(replacement.file(), shown, error)) return false;
  } catch (const platform::FileError& e) {
    return Fail(error, platform::NativePath(e.path()) + ": " + e.cause());
  }
  if (!replacement.Commit()) return Fail(error, shown + ": " + replacement.cause());
  return true;
}

bool PackWriter::WriteTo(platform::File& out, const std::string& shownPath,
                         std::string* error) const {
  uint64_t indexEnd = kPackHeaderSize;
  for (const Item& item : items_) indexEnd += kPackEntryHeaderSize + item.name.size() + 1;
  // The data follows the index in entry order; a large file's begins on a
  // boundary of the archive, with zero bytes before it (DataPadding).
  std::vector<uint64_t> padding(items_.size(), 0);
  uint64_t total = indexEnd;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].folder) continue;
    padding[i] = DataPadding(total, items_[i].size);
    total += padding[i] + items_[i].size;
  }
  if (total > kMaxArchiveSize)
    return Fail(error, shownPath + ": the archive would be larger than 4 GiB");

  std::string buffer;
  buffer.reserve(kChunkSize + 1024);
  buffer.append("AP\0\0", 4);
  PutLe32(&buffer, kPackHeaderSize);
  PutLe32(&buffer, kPackVersion);
  PutLe32(&buffer, static_cast<uint32_t>(items_.size()));
  PutLe32(&buffer, static_cast<uint32_t>(total));
  uint64_t dataOffset = indexEnd;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (!item.folder) dataOffset += padding[i];
    buffer.push_back(static_cast<char>(item.folder ? kPackFolderAttribute : kPackFileAttribute));
    buffer.push_back('\0');
    PutTime(&buffer, item.firstTime);
    PutTime(&buffer, item.secondTime);
    buffer.append(2, '\0');
    PutLe32(&buffer, item.folder ? 0 : static_cast<uint32_t>(item.size));
    // A folder carries the position at which the next data begins.
    PutLe32(&buffer, static_cast<uint32_t>(dataOffset));
    PutLe32(&buffer, static_cast<uint32_t>(item.name.size() + 1));
    buffer.append(item.name);
    buffer.push_back('\0');
    if (!item.folder) dataOffset += item.size;
    if (buffer.size() >= kChunkSize) {
      out.Write(buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  out.Write(buffer.data(), buffer.size());

  auto chunk = std::make_unique<char[]>(kChunkSize);
  const std::string zeros(platform::kDataAlignment, '\0');
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (item.folder) continue;
    if (padding[i] > 0) out.Write(zeros.data(), static_cast<size_t>(padding[i]));
    std::string shown = platform::NativePath(item.sourcePath);
    platform::File in;
    if (!in.OpenRead(item.sourcePath)) return Fail(error, shown + ": cannot be read");
    uint64_t left = item.size;
    while (left > 0) {
      size_t got = in.Read(chunk.get(), static_cast<size_t>(std::min<uint64_t>(left, kChunkSize)));
      if (got == 0) break;
      out.Write(chunk.get(), got);
      left -= got;
    }
    char extra;
    if (left > 0 || in.Read(&extra, 1) > 0)
      return Fail(error, shown + ": changed while it was packed");
  }
  return true;
}

}  // namespace tovik
