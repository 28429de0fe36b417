// The file format of the host's list of enabled gadgets: how entries are
// read from a list document and how they are written. The list object and the
// registration of a gadget hold the entries differently and share these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tovik {

// One EnableGadget element as read, its texts decoded to the local code page.
// The texts last only until the next entry is read.
struct ListEntryView {
  bool isOpen = false;
  std::string_view basename;
  std::string_view name;
  // Where the element stands in the document: its bytes from the "<" of its
  // start tag to the ">" of its end tag are [begin, end).
  uint64_t begin = 0;
  uint64_t end = 0;
};

// What ReadList hands its entries to.
class ListEntrySink {
 public:
  virtual ~ListEntrySink() = default;
  virtual void Add(const ListEntryView& entry) = 0;
  // Every entry added so far is to be forgotten: the document is read again
  // from its beginning.
  virtual void Restart() = 0;
};

// Hands every EnableGadget element of the document, wherever it stands, to
// sink, in document order (an element before those inside it), and sets
// encoding from the document's declaration ("utf-8" without one). False for
// a document the parser rejects or that is incomplete: encoding is then left
// as it was, and the sink may have been given some entries.
[[nodiscard]] bool ReadList(std::string_view document, ListEntrySink* sink, std::string* encoding);

// ReadList for a document that comes in pieces, such as a file read a piece
// at a time: no more of it need be held at once.
class ListStream {
 public:
  // Decodes under the declaration's encoding, or under fixedEncoding when
  // given (for a document read again, see Finish).
  explicit ListStream(ListEntrySink* sink, const std::string* fixedEncoding = nullptr);
  ~ListStream();
  ListStream(const ListStream&) = delete;
  ListStream& operator=(const ListStream&) = delete;

  // The document's next bytes.
  void Feed(std::string_view piece);

  enum class End {
    Read,      // every entry was handed over; encoding is set
    Rejected,  // the document is broken or incomplete; encoding is left as it was
    // Entries were decoded under another encoding than the one declared
    // after them. The sink has been told to restart: the document must be
    // read again with a ListStream given the encoding, which is set.
    ReadAgain,
  };
  // After the last piece.
  End Finish(std::string* encoding);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs change, one change of a list file, and returns its result. On a
// failure problem (when given) is set to the cause that change put in why;
// a FileError of the file layer tells its own cause, and a list too long for
// the memory the process may have tells TooLarge. Throws nothing.
[[nodiscard]] bool ChangeListFile(const std::function<bool(platform::FileProblem* why)>& change,
                                  platform::FileProblem* problem);

// The beginning and the end of a list file. The beginning declares
// Shift_JIS: names are written in the local code page whatever encoding the
// list was read in.
inline constexpr std::string_view kListHead =
    "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>";
inline constexpr std::string_view kListTail = "</EnableGadgets>";

// The bytes of an entry of the list file besides its escaped texts.
inline constexpr size_t kListEntryMarkup =
    std::string_view("<EnableGadget isOpen=\"1\" basename=\"\"></EnableGadget>").size();

// Appends one entry of the list file to out.
void AppendListEntry(bool isOpen, std::string_view basename, std::string_view name,
                     std::string* out);
// How many bytes AppendListEntry appends.
size_t ListEntryLength(std::string_view basename, std::string_view name);

}  // namespace tovik
