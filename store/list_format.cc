#include "store/list_format.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/ascii.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

// Reads the value as a decimal integer the way the host does (leading white
// space and a sign allowed, stopping at the first non-digit, no number at all
// counting as 0) and tells whether it is not 0. Only the digits' being all
// zero matters, so no value is too long to read.
bool ReadsAsNonZero(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (value[i] != '0') return true;
  }
  return false;
}

// Takes the entries from the document while the parser streams through it
// and drops every node once it is closed, so that no tree of the whole list
// is ever built.
//
// Texts are decoded under the encoding of the document's declaration. It is
// known once the declaration is read, and it usually comes first; an entry
// before it is decoded under "utf-8", the encoding of a document without one.
// Should a declaration that follows name an encoding decoded otherwise, the
// caller reads the document again with that encoding fixed from the start.
class ListReader : public XmlParser::Listener {
 public:
  ListReader(const XmlParser* parser, ListEntrySink* sink, const std::string* fixedEncoding)
      : parser_(parser), sink_(sink), fixed_(fixedEncoding != nullptr) {
    decoder_.encoding = fixed_ ? *fixedEncoding : "utf-8";
    utf8_ = IsUtf8Encoding(decoder_.encoding);
  }

  void OnTag(XmlNode& node) override {
    if (platform::EqualsIgnoringAsciiCase(node.name, "EnableGadget")) {
      open_.push_back({&node, opened_++, parser_->TagStart()});
    } else if (!declarationSeen_ && node.parent == parser_->Document() &&
               platform::EqualsIgnoringAsciiCase(node.name, "?xml")) {
      // The first declaration among the document's children; every child
      // before it has been dropped, so it is the one DetectEncoding finds.
      declarationSeen_ = true;
      XmlSerializable declared;
      declared.DetectEncoding(parser_->Document());
      encoding_ = declared.encoding;
      if (fixed_) return;
      decoder_.encoding = declared.encoding;
      if (decodedBefore_ && IsUtf8Encoding(declared.encoding) != utf8_) misread_ = true;
      utf8_ = IsUtf8Encoding(declared.encoding);
    }
  }

  bool OnClose(XmlNode& node) override {
    if (!open_.empty() && open_.back().node == &node) {
      const size_t order = open_.back().order;
      ListEntryView entry = Decode(node);
      entry.begin = open_.back().begin;
      entry.end = parser_->Taken() + 1;
      open_.pop_back();
      if (open_.empty() && held_.empty()) {
        sink_->Add(entry);
      } else {
        // An entry inside another one: all wait until the outer one closes,
        // which comes first in document order.
        held_.push_back({order, entry.isOpen, std::string(entry.basename), std::string(entry.name),
                         entry.begin, entry.end});
        if (open_.empty()) HandOverHeld();
      }
    }
    return false;
  }

  // The encoding that the declaration named, "utf-8" without one.
  const std::string& encoding() const { return encoding_; }
  // True when an entry was decoded otherwise than the declaration says.
  bool misread() const { return misread_; }

 private:
  struct Open {
    const XmlNode* node;
    size_t order;
    uint64_t begin;
  };
  struct Held {
    size_t order;
    bool isOpen;
    std::string basename;
    std::string name;
    uint64_t begin;
    uint64_t end;
  };

  // The raw text decoded, as XmlSerializable::DecodeText decodes it; text
  // without references is handed on as it stands.
  std::string_view Decoded(const std::string& raw, std::string* scratch) const {
    if (utf8_) {
      *scratch = decoder_.DecodeText(raw.data(), static_cast<unsigned>(raw.size()));
      return *scratch;
    }
    if (raw.find('&') == std::string::npos) return raw;
    scratch->clear();
    AppendDecoded(raw, scratch);
    return *scratch;
  }

  ListEntryView Decode(const XmlNode& element) {
    if (!declarationSeen_) decodedBefore_ = true;
    ListEntryView entry;
    for (const XmlAttribute& attribute : element.attributes) {
      const std::string_view name = Decoded(attribute.name, &attributeName_);
      // The last of several attributes of one name counts.
      if (platform::EqualsIgnoringAsciiCase(name, "isOpen")) {
        entry.isOpen = ReadsAsNonZero(Decoded(attribute.value, &isOpen_));
      } else if (platform::EqualsIgnoringAsciiCase(name, "basename")) {
        entry.basename = Decoded(attribute.value, &basename_);
      }
    }
    entry.name = Decoded(element.text, &name_);
    return entry;
  }

  void HandOverHeld() {
    std::sort(held_.begin(), held_.end(),
              [](const Held& a, const Held& b) { return a.order < b.order; });
    for (const Held& h : held_) sink_->Add({h.isOpen, h.basename, h.name, h.begin, h.end});
    held_.clear();
  }

  const XmlParser* parser_;
  ListEntrySink* sink_;
  const bool fixed_;
  XmlSerializable decoder_;
  bool utf8_ = true;
  std::string encoding_ = "utf-8";
  bool declarationSeen_ = false;
  bool decodedBefore_ = false;
  bool misread_ = false;
  std::vector<Open> open_;
  size_t opened_ = 0;
  std::vector<Held> held_;
  std::string attributeName_, isOpen_, basename_, name_;
};

}  // namespace

struct ListStream::State {
  State(ListEntrySink* sink, const std::string* fixedEncoding)
      : sink(sink), reader(&parser, sink, fixedEncoding) {
    parser.SetListener(&reader);
  }

  ListEntrySink* sink;
  XmlParser parser;
  ListReader reader;
};

ListStream::ListStream(ListEntrySink* sink, const std::string* fixedEncoding)
    : state_(std::make_unique<State>(sink, fixedEncoding)) {}

ListStream::~ListStream() = default;

void ListStream::Feed(std::string_view piece) { state_->parser.Feed(piece); }

ListStream::End ListStream::Finish(std::string* encoding) {
  const XmlParser& parser = state_->parser;
  if (parser.Document() == nullptr || parser.IsError() || !parser.IsComplete()) {
    return End::Rejected;
  }
  *encoding = state_->reader.encoding();
  if (!state_->reader.misread()) return End::Read;
  state_->sink->Restart();
  return End::ReadAgain;
}

bool ReadList(std::string_view document, ListEntrySink* sink, std::string* encoding) {
  std::string declared;
  const std::string* fixed = nullptr;
  for (;;) {
    ListStream stream(sink, fixed);
    stream.Feed(document);
    switch (stream.Finish(&declared)) {
      case ListStream::End::Read:
        *encoding = declared;
        return true;
      case ListStream::End::Rejected:
        return false;
      case ListStream::End::ReadAgain:
        fixed = &declared;
        break;
    }
  }
}

bool ChangeListFile(const std::function<bool(platform::FileProblem* why)>& change,
                    platform::FileProblem* problem) {
  platform::FileProblem why = platform::FileProblem::Other;
  bool done = false;
  try {
    done = change(&why);
  } catch (const platform::FileError& error) {
    why = error.problem();
  } catch (const std::bad_alloc&) {
    // The list stays as it was.
    why = platform::FileProblem::TooLarge;
  }
  if (!done && problem != nullptr) *problem = why;
  return done;
}

void AppendListEntry(bool isOpen, std::string_view basename, std::string_view name,
                     std::string* out) {
  out->append(isOpen ? "<EnableGadget isOpen=\"1\" basename=\""
                     : "<EnableGadget isOpen=\"0\" basename=\"");
  AppendEscaped(basename, out);
  out->append("\">");
  AppendEscaped(name, out);
  out->append("</EnableGadget>");
}

size_t ListEntryLength(std::string_view basename, std::string_view name) {
  return kListEntryMarkup + EscapedLength(basename) + EscapedLength(name);
}

}  // namespace tovik
