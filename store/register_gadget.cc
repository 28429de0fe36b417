#include "store/register_gadget.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/list_format.h"
#include "store/mbcs_compare.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

// The list as one registration needs it: the entries in key order, each
// entry's texts in one shared buffer. It holds what EnabledGadgetList holds,
// read and written by the same rules, in a few allocations rather than a few
// per entry, and in a fraction of the memory: the host's list may be long.
class CompactList : public XmlSerializable, private ListEntrySink {
 public:
  // Reads the list file at path a piece at a time; false when it is
  // missing, cannot be opened or holds no list, with problem set to why (as
  // ReadFileInPieces sets it; Unreadable for a file that is no list). The
  // entries are then in key order, the first read of each key kept. A
  // failing read throws FileError.
  bool Read(const std::string& path, platform::FileProblem* problem) {
    std::string declared;
    const std::string* fixed = nullptr;
    for (;;) {
      Restart();
      ListStream stream(this, fixed);
      auto begin = [this](uint64_t length) { Reserve(length); };
      auto take = [&stream](std::string_view piece) { stream.Feed(piece); };
      if (!ReadFileInPieces(path, begin, take, problem)) break;
      switch (stream.Finish(&declared)) {
        case ListStream::End::Read:
          SortByKey();
          return true;
        case ListStream::End::Rejected:
          *problem = platform::FileProblem::Unreadable;
          Restart();
          return false;
        case ListStream::End::ReadAgain:
          fixed = &declared;
          continue;
      }
    }
    Restart();
    return false;
  }

  // Marks the gadget listName open, as RegisterGadget describes: the first
  // entry of that name in key order, or a new one filed under the name
  // alone. False when the new entry's key is taken.
  bool Register(const std::string& listName) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (Name(entries_[i]) == listName) {
        opened_ = i;
        return true;
      }
    }
    auto at = std::lower_bound(
        entries_.begin(), entries_.end(), listName,
        [this](const Entry& e, const std::string& key) { return CompareMbcs(Key(e), key) < 0; });
    // A read key has the form basename/name, so only a name with a slash,
    // which no folder name has, could meet one; the gadget would be lost.
    if (at != entries_.end() && Key(*at) == listName) return false;
    added_ = listName;
    addedAt_ = static_cast<size_t>(at - entries_.begin());
    return true;
  }

  std::string Serialize() override {
    size_t length = kListHead.size() + kListTail.size();
    if (addedAt_ != kNone) length += ListEntryLength(kBasename, added_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      // Only an entry with a byte to escape needs its texts read here.
      if (e.plain) {
        length +=
            kListEntryMarkup + (i == opened_ ? kBasename.size() : e.basenameLength) + e.nameLength;
      } else {
        length += ListEntryLength(i == opened_ ? kBasename : Basename(e), Name(e));
      }
    }
    std::string text;
    text.reserve(length);
    text.append(kListHead);
    for (size_t i = 0; i <= entries_.size(); ++i) {
      if (i == addedAt_) AppendListEntry(true, kBasename, added_, &text);
      if (i == entries_.size()) break;
      if (i + kAhead < entries_.size()) Prefetch(entries_[i + kAhead]);
      const Entry& e = entries_[i];
      if (i == opened_) {
        AppendListEntry(true, kBasename, Name(e), &text);
      } else {
        AppendListEntry(e.isOpen, Basename(e), Name(e), &text);
      }
    }
    text.append(kListTail);
    return text;
  }

 private:
  static constexpr std::string_view kBasename = "gadget";
  static constexpr size_t kNone = SIZE_MAX;
  // How many entries ahead of the one at hand a walk fetches the texts of.
  static constexpr size_t kAhead = 8;

  // An entry's key, basename "/" name, lies in texts_ at offset.
  struct Entry {
    uint64_t offset : 62;
    uint64_t isOpen : 1;
    uint64_t plain : 1;  // no byte of the texts needs escaping
    uint32_t basenameLength;
    uint32_t nameLength;
  };

  std::string_view Key(const Entry& e) const {
    return std::string_view(texts_).substr(e.offset, size_t{e.basenameLength} + 1 + e.nameLength);
  }
  std::string_view Basename(const Entry& e) const {
    return std::string_view(texts_).substr(e.offset, e.basenameLength);
  }
  std::string_view Name(const Entry& e) const {
    return std::string_view(texts_).substr(e.offset + e.basenameLength + 1, e.nameLength);
  }

  // Each entry's texts are at most as long as they are in the document,
  // plus the "/" of the key, and each entry takes up at least the 29 bytes
  // of its two tags: the buffers need not grow, which would hold the old and
  // the new copy at once. Their memory is used only as far as it is filled.
  void Reserve(uint64_t documentLength) {
    const size_t n = static_cast<size_t>(documentLength);
    texts_.reserve(n + n / 29 + 1);
    entries_.reserve(n / 29 + 1);
  }

  // The texts lie scattered over a buffer far larger than the processor's
  // caches, so walks in key order mostly wait for memory. They ask for the
  // texts of the entries a few places ahead, so that the waits overlap.
  void Prefetch(const Entry& e) const { __builtin_prefetch(texts_.data() + e.offset); }

  void SortByKey() {
    auto less = [this](const Entry& a, const Entry& b) { return CompareMbcs(Key(a), Key(b)) < 0; };
    // A list the host wrote is in key order already.
    if (!std::is_sorted(entries_.begin(), entries_.end(), less)) MergeSort(less);
    auto sameKey = [this](const Entry& a, const Entry& b) { return Key(a) == Key(b); };
    entries_.erase(std::unique(entries_.begin(), entries_.end(), sameKey), entries_.end());
  }

  // A stable sort (entries of one key keep the order they were read in) that
  // fetches keys ahead: runs of a few entries sorted by insertion, then
  // merged in pairs, each merge reading both runs front to back.
  template <typename Less>
  void MergeSort(const Less& less) {
    const size_t n = entries_.size();
    constexpr size_t kRun = 8;
    for (size_t low = 0; low < n; low += kRun) {
      const size_t high = std::min(low + kRun, n);
      for (size_t i = low; i < high; ++i) Prefetch(entries_[i]);
      for (size_t i = low + 1; i < high; ++i) {
        const Entry moving = entries_[i];
        size_t j = i;
        for (; j > low && less(moving, entries_[j - 1]); --j) entries_[j] = entries_[j - 1];
        entries_[j] = moving;
      }
    }
    std::vector<Entry> buffer(n);
    Entry* from = entries_.data();
    Entry* to = buffer.data();
    for (size_t width = kRun; width < n; width *= 2) {
      for (size_t low = 0; low < n; low += 2 * width) {
        const size_t middle = std::min(low + width, n), high = std::min(low + 2 * width, n);
        size_t i = low, j = middle, k = low;
        while (i < middle && j < high) {
          if (i + kAhead < middle) Prefetch(from[i + kAhead]);
          if (j + kAhead < high) Prefetch(from[j + kAhead]);
          // The left run's entry goes first unless the right one is smaller.
          to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
        }
        k = std::copy(from + i, from + middle, to + k) - to;
        std::copy(from + j, from + high, to + k);
      }
      std::swap(from, to);
    }
    if (from != entries_.data()) std::copy(from, from + n, entries_.data());
  }

  void Add(const ListEntryView& entry) override {
    const bool plain = EscapedLength(entry.basename) == entry.basename.size() &&
                       EscapedLength(entry.name) == entry.name.size();
    entries_.push_back({texts_.size(), entry.isOpen, plain,
                        static_cast<uint32_t>(entry.basename.size()),
                        static_cast<uint32_t>(entry.name.size())});
    texts_.append(entry.basename).append("/").append(entry.name);
  }
  void Restart() override {
    texts_.clear();
    entries_.clear();
  }

  std::string texts_;
  std::vector<Entry> entries_;
  size_t opened_ = kNone;   // the entry marked open, if one of the list
  std::string added_;       // the name of the entry added, if one was
  size_t addedAt_ = kNone;  // the index of the entry it goes before
};

}  // namespace

bool RegisterGadget(platform::Disk& disk, const std::string& listPath, const std::string& listName,
                    platform::FileProblem* problem) {
  auto change = [&](platform::FileProblem* why) {
    CompactList list;
    // A list that exists but cannot be read is kept: writing ours over it
    // would drop every gadget the host had enabled.
    if (!list.Read(listPath, why) && platform::PathExists(listPath)) return false;
    if (!list.Register(listName)) {
      *why = platform::FileProblem::Other;
      return false;
    }
    return list.SaveToFile(listPath, disk, why);
  };
  return ChangeListFile(change, problem);
}

}  // namespace tovik
