/*
 * Turns an install record into XML bytes and back, and finds one add-on's record below the host
 * folder. A load judges the file's standing before reading a byte, then feeds it in pieces to a
 * RecordReader, whose parser calls OnTag as an element opens and OnClose as it closes. The first
 * reason for refusal stays in why_, and from then on Feed and the callbacks do nothing. Feed
 * reports no result, so Finish must follow the last piece: it makes the checks that need the whole
 * document and gives the verdict. The writer's spelling and the strict reader's must change
 * together.
 */
#include "package/install_record.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "package/file_standing.h"
#include "package/pack_names.h"
#include "platform/ascii.h"
#include "platform/bounded_reader.h"
#include "platform/disk.h"
#include "xml/xml_parser.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

// WriteInstallRecord spells this name out in its opening and closing tags, so a change here must
// be made there too.
constexpr std::string_view kRoot = "installed";
constexpr std::string_view kFormat = "1";

// These texts go into both the kind attribute and the record's file name. ReadRoot compares
// against the same two literals, so a new kind needs a branch there and a place in IsRecordName's
// loop.
std::string_view KindText(AddonKind kind) { return kind == AddonKind::Gadget ? "gadget" : "ss"; }

void AppendAttribute(std::string_view name, std::string_view value, std::string* out) {
  out->append(" ").append(name).append("=\"");
  AppendEscaped(value, out);
  out->append("\"");
}

// A self-closed element's name ends in "/" in the parsed tree.
std::string_view ElementName(const XmlNode& node) {
  std::string_view name = node.name;
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name;
}

// Takes plain decimal in its shortest form: "0" passes, while "", "007", "+5" and "12 " do not.
// "4294967296" is one too large for the 32-bit value and is refused as out of range. size is left
// alone on failure.
bool ReadSize(std::string_view text, uint64_t* size) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  uint32_t value = 0;  // an archive's file holds at most 32 bits of data
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  *size = value;
  return true;
}

bool ReadCrc(std::string_view text, uint32_t* crc) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // The result needs no check: eight hexadecimal digits were just proved, and they always fit 32
  // bits. "0000002a" gives 42; capital digits were refused above, as the writer makes none.
  std::from_chars(text.data(), text.data() + text.size(), *crc, 16);
  return true;
}

// Takes the record from the document while the parser streams through it:
// each element below the root is judged and dropped as soon as it closes, so
// that only the record itself is held.
class RecordReader : public XmlParser::Listener {
 public:
  explicit RecordReader(InstallRecord* record) : record_(record) {
    *record_ = InstallRecord{};
    // The parser calls back into this very object, so the reader must stay where it was built for
    // as long as it is fed.
    parser_.SetListener(this);
  }

  // The text between the entries is white space only and is dropped after
  // each piece, so that no text of the root accumulates while it is read.
  void Feed(std::string_view piece) {
    if (!why_.empty()) return;
    (void)parser_.Feed(piece);
    DropRootText();
  }

  bool Finish(std::string* why) {
    if (why_.empty() && (parser_.IsError() || parser_.Document() == nullptr)) {
      why_ = "not well-formed XML";
    }
    if (why_.empty() && !parser_.IsComplete()) why_ = "the document is cut short";
    if (why_.empty() && !rootClosed_) why_ = "no record element";
    // Runs last because it needs the complete list of files. It may set why_ itself, which is why
    // why_ is tested once more for the result.
    if (why_.empty()) CheckNesting();
    if (why != nullptr) *why = why_;
    return why_.empty();
  }

  // Judges an element by its depth: a child of the document is the declaration or the root, a
  // grandchild is an entry and is left to OnClose, when its text is complete, and anything deeper
  // is refused.
  void OnTag(XmlNode& node) override {
    if (!why_.empty()) return;
    const XmlNode* document = parser_.Document();
    if (node.parent == document) {
      if (platform::EqualsIgnoringAsciiCase(node.name, "?xml")) {
        XmlSerializable declared;
        declared.DetectEncoding(document);
        if (!platform::EqualsIgnoringAsciiCase(declared.encoding, "Shift_JIS")) {
          Fail("the declaration does not name Shift_JIS");
        }
        declared_ = true;
      } else if (!node.name.empty() && node.name[0] != '?' && node.name[0] != '!') {
        // rootSeen_ stays set after the root closes, when root_ is null again, so a second root is
        // caught whether or not the first is still open.
        if (rootSeen_) return Fail("more than one root element");
        rootSeen_ = true;
        if (!declared_) return Fail("no Shift_JIS declaration before the root");
        if (ElementName(node) != kRoot) return Fail("the root is not a record");
        root_ = &node;
        ReadRoot(node);
      }
    } else if (node.parent != nullptr && node.parent->parent != document) {
      Fail("an element nested below an entry");
    }
  }

  // The result tells the parser whether to keep the closed node: children of the document stay,
  // entries are dropped once ReadEntry has copied what it needs.
  bool OnClose(XmlNode& node) override {
    if (!why_.empty()) return false;
    const XmlNode* document = parser_.Document();
    if (node.parent == document) {
      if (&node == root_) {
        // Must come before root_ is cleared, since DropRootText does nothing without an open root
        // and text after the last entry would go unjudged.
        DropRootText();
        rootClosed_ = true;
        root_ = nullptr;
      }
      return true;
    }
    if (node.parent != nullptr && node.parent->parent == document && node.name[0] != '?' &&
        node.name[0] != '!') {
      ReadEntry(node);
      DropRootText();
    }
    return false;
  }

 private:
  // Judging the text bit by bit is as strict as judging it whole: it is white space throughout
  // exactly when each bit is.
  void DropRootText() {
    if (root_ == nullptr) return;
    if (root_->text.find_first_not_of(" \t\r\n") != std::string::npos) {
      Fail("text between the entries");
    }
    root_->text.clear();
  }

  // Keeps the first reason; later ones are mostly consequences of it.
  void Fail(const char* why) {
    if (why_.empty()) why_ = why;
  }

  // The attributes of node, decoded, checked against the names allowed: none
  // other and none twice. values receives them in the order of names.
  bool Attributes(const XmlNode& node, std::initializer_list<std::string_view> names,
                  std::vector<std::optional<std::string>>* values) {
    // An attribute that is absent stays nullopt, which differs from one given as empty, so each
    // caller decides what it requires. With names {"name", "size", "crc32"}, the size lands in
    // values[1] wherever it stood in the element.
    values->assign(names.size(), std::nullopt);
    for (const XmlAttribute& attribute : node.attributes) {
      auto at = std::find(names.begin(), names.end(), attribute.name);
      if (at == names.end()) {
        Fail("an unknown attribute");
        return false;
      }
      std::optional<std::string>& value = (*values)[at - names.begin()];
      if (value) {
        Fail("an attribute given twice");
        return false;
      }
      value.emplace();
      AppendDecoded(attribute.value, &*value);
    }
    return true;
  }

  // All five attributes are required, and v follows the order of the names passed here. A guid may
  // be empty but not absent.
  void ReadRoot(const XmlNode& node) {
    std::vector<std::optional<std::string>> v;
    if (!Attributes(node, {"format", "kind", "dirname", "guid", "made-folder"}, &v)) return;
    if (!v[0] || *v[0] != kFormat) return Fail("not a record of format 1");
    if (v[1] && *v[1] == "gadget") {
      record_->kind = AddonKind::Gadget;
    } else if (v[1] && *v[1] == "ss") {
      record_->kind = AddonKind::ScreenSaver;
    } else {
      return Fail("no known kind");
    }
    if (!v[2] || SplitName(*v[2]).size() != 1 || !NameCanBeCreated(*v[2])) {
      return Fail("no dirname that can be a folder");
    }
    record_->dirname = *v[2];
    if (!v[3]) return Fail("no guid");
    record_->guid = *v[3];
    if (!v[4] || (*v[4] != "0" && *v[4] != "1")) return Fail("no made-folder of 0 or 1");
    record_->madeAddonFolder = *v[4] == "1";
  }

  // A name that two entries share, letters folded, is refused.
  bool Unique(const std::string& name) {
    // Files and folders share one set of keys, so a file and a folder whose names differ only in
    // letter case also collide.
    if (keys_.insert(NameKey(name)).second) return true;
    Fail("a name recorded twice");
    return false;
  }

  // Called as the entry closes, so its text is whole. A name is stored only after the entry's
  // checks have passed; an element not known here refuses the record rather than being skipped.
  void ReadEntry(const XmlNode& node) {
    const std::string_view name = ElementName(node);
    std::vector<std::optional<std::string>> v;
    if (name != "version" && !node.text.empty()) return Fail("text inside an entry");
    if (name == "version") {
      if (!Attributes(node, {}, &v)) return;
      if (record_->version) return Fail("more than one version");
      if (!node.children.empty()) return Fail("a version with markup");
      record_->version.emplace();
      AppendDecoded(node.text, &*record_->version);
    } else if (name == "settings") {
      if (!Attributes(node, {"pattern"}, &v)) return;
      if (!v[0] || v[0]->empty()) return Fail("a settings entry without a pattern");
      record_->settingsPatterns.push_back(*v[0]);
    } else if (name == "folder") {
      if (!Attributes(node, {"name"}, &v)) return;
      if (!v[0] || !NameCanBeCreated(*v[0], nullptr, true)) {
        return Fail("a folder name that extraction cannot create");
      }
      if (Unique(*v[0])) record_->folders.push_back(*v[0]);
    } else if (name == "file") {
      if (!Attributes(node, {"name", "size", "crc32"}, &v)) return;
      RecordedFile file;
      if (!v[0] || !NameCanBeCreated(*v[0]))
        return Fail("a file name that extraction cannot create");
      if (!v[1] || !ReadSize(*v[1], &file.size)) return Fail("a file without a size");
      if (!v[2] || !ReadCrc(*v[2], &file.crc32)) return Fail("a file without a crc32");
      file.name = *v[0];
      if (Unique(file.name)) record_->files.push_back(std::move(file));
    } else {
      Fail("an unknown element");
    }
  }

  // No file may stand where a name needs a folder.
  void CheckNesting() {
    // Entries may come in any order, so the files are collected first and the names checked
    // afterwards. For a file "a" and a folder "a\b", the walk up from "a\b" meets the key of "a"
    // and fails. A parent folder that is not recorded is no fault, as the installation may have
    // found it there.
    std::unordered_set<std::string> files;
    for (const RecordedFile& file : record_->files) files.insert(NameKey(file.name));
    auto check = [&](const std::string& name) {
      for (std::string key = ParentKey(name); !key.empty(); key = ParentKey(key)) {
        if (files.count(key) != 0) {
          Fail("a file recorded where a folder stands");
          return false;
        }
      }
      return true;
    };
    for (const RecordedFile& file : record_->files) {
      if (!check(file.name)) return;
    }
    for (const std::string& folder : record_->folders) {
      if (!check(folder)) return;
    }
  }

  // The caller's record, not owned. It fills while the document streams in, so it may be half
  // filled when Finish refuses.
  InstallRecord* record_;
  XmlParser parser_;
  // Empty means that nothing has failed, so a reason passed to Fail must not be an empty text.
  std::string why_;
  bool declared_ = false;
  bool rootSeen_ = false;
  bool rootClosed_ = false;
  XmlNode* root_ = nullptr;  // while it is open
  std::unordered_set<std::string> keys_;
};

}  // namespace

// Puts dirname in as it stands, unchecked. IsRecordName cuts four bytes off a name built here, so
// the ending must keep its length.
std::string RecordName(AddonKind kind, std::string_view dirname) {
  std::string name(kRecordFolder);
  name.append("\\").append(KindText(kind)).append("-").append(dirname).append(".xml");
  return name;
}

bool IsRecordName(std::string_view name) {
  for (AddonKind kind : {AddonKind::Gadget, AddonKind::ScreenSaver}) {
    const std::string before = RecordName(kind, "");
    // With an empty dirname the gadget name is 28 bytes, and without ".xml" the head is 24. For
    // ".tovik-installed\gadget-clock.xml", 33 bytes long, the dirname is then the 33 - 24 - 4 = 5
    // bytes from 24 on: "clock".
    const std::string_view head = std::string_view(before).substr(0, before.size() - 4);
    constexpr std::string_view kTail = ".xml";
    // The length test comes first: it refuses an empty dirname and keeps the subtraction for the
    // tail from wrapping below zero.
    if (name.size() <= head.size() + kTail.size() || name.substr(0, head.size()) != head ||
        name.substr(name.size() - kTail.size()) != kTail) {
      continue;
    }
    const std::string_view dirname =
        name.substr(head.size(), name.size() - head.size() - kTail.size());
    if (SplitName(dirname).size() == 1 && NameCanBeCreated(dirname)) return true;
  }
  return false;
}

// Checks nothing: a size beyond 32 bits or a repeated name would be written here and refused by
// the reader, so the caller must pass a sound record.
std::string WriteInstallRecord(const InstallRecord& record) {
  std::vector<const RecordedFile*> files;
  for (const RecordedFile& file : record.files) files.push_back(&file);
  std::sort(files.begin(), files.end(),
            [](const RecordedFile* a, const RecordedFile* b) { return a->name < b->name; });
  std::vector<std::string> folders = record.folders;
  std::sort(folders.begin(), folders.end());

  // The declaration has to stand first, as OnTag refuses a root that comes before it.
  std::string out = "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<installed";
  AppendAttribute("format", kFormat, &out);
  AppendAttribute("kind", KindText(record.kind), &out);
  AppendAttribute("dirname", record.dirname, &out);
  AppendAttribute("guid", record.guid, &out);
  AppendAttribute("made-folder", record.madeAddonFolder ? "1" : "0", &out);
  out.append(">\n");
  // No version writes no element, while an empty one writes an empty element, so the two stay
  // distinct when read back.
  if (record.version) {
    out.append("<version>");
    AppendEscaped(*record.version, &out);
    out.append("</version>\n");
  }
  // Patterns keep the order they came in, unlike the sorted folders and files, so another order
  // gives other bytes.
  for (const std::string& pattern : record.settingsPatterns) {
    out.append("<settings");
    AppendAttribute("pattern", pattern, &out);
    out.append("/>\n");
  }
  for (const std::string& folder : folders) {
    out.append("<folder");
    AppendAttribute("name", folder, &out);
    out.append("/>\n");
  }
  char crc[9];
  for (const RecordedFile* file : files) {
    out.append("<file");
    AppendAttribute("name", file->name, &out);
    AppendAttribute("size", std::to_string(file->size), &out);
    auto [end, error] = std::to_chars(crc, crc + 8, file->crc32, 16);
    (void)error;
    // to_chars writes no leading zeros, and ReadCrc wants exactly eight digits: 42 comes out as
    // "2a", so six zeros go before it. Eight bytes hold any 32-bit value, hence the ignored error.
    std::string hex(8 - (end - crc), '0');
    hex.append(crc, end);
    AppendAttribute("crc32", hex, &out);
    out.append("/>\n");
  }
  out.append("</installed>\n");
  return out;
}

bool ReadInstallRecord(std::string_view document, InstallRecord* record, std::string* why) {
  RecordReader reader(record);
  reader.Feed(document);
  return reader.Finish(why);
}

RecordLookup LoadInstallRecord(platform::Disk& disk, const std::string& hostFolder, AddonKind kind,
                               std::string_view dirname, InstallRecord* record, std::string* why,
                               platform::FileProblem* problem) {
  using platform::FileProblem;
  using K = platform::FolderTree::Kind;
  auto refuse = [&](const char* reason) {
    if (why != nullptr) *why = reason;
    return RecordLookup::Refused;
  };
  // Sorts a failure into three outcomes: an item not found means no record, a link means a refusal
  // with a reason, and the rest is a failure with its cause. why and problem may each be null.
  auto fail = [&](FileProblem cause) {
    if (cause == FileProblem::NotFound) return RecordLookup::Missing;
    if (cause == FileProblem::LinkInTheWay) return refuse("a link on the way to the record");
    if (problem != nullptr) *problem = cause;
    return RecordLookup::Failed;
  };
  platform::FolderTree host;
  if (!disk.OpenTree(host, hostFolder)) return fail(host.problem());
  platform::File file;
  platform::FolderTree::Standing standing;
  if (!disk.OpenAsIs(host, RecordName(kind, dirname), file, &standing)) return fail(host.problem());
  // Opening can succeed with nothing at the name, so the standing is asked as well.
  if (standing.kind == K::Missing) return RecordLookup::Missing;
  switch (JudgeStanding(standing, kLargestRecord)) {
    case StandingFault::Link:
      return refuse("the record is a link");
    case StandingFault::NotAFile:
      return refuse("the record is not a regular file");
    case StandingFault::OtherOwner:
      return refuse("the record belongs to another user");
    case StandingFault::OthersMayWrite:
      return refuse("others may change the record");
    case StandingFault::SeveralNames:
      return refuse("the record has more than one name");
    case StandingFault::TooLarge:
      return refuse("the record is larger than any record");
    case StandingFault::None:
      break;
  }

  RecordReader reader(record);
  try {
    platform::BoundedReader in(disk, file, 0, standing.size);
    std::vector<char> piece(64 * 1024);
    while (in.remaining() > 0) {
      // A record of 150000 bytes is fed as 65536, 65536 and 18928. One refused early is still read
      // to its end, with Feed ignoring the rest.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), in.remaining()));
      if (!in.Take(piece.data(), n)) {
        disk.Close(file);
        return fail(FileProblem::Unreadable);
      }
      reader.Feed(std::string_view(piece.data(), n));
    }
    disk.Close(file);
  } catch (const platform::FileError& error) {
    return fail(error.problem());
  }
  // Finish has already set why, so the refusal is returned directly.
  if (!reader.Finish(why)) return RecordLookup::Refused;
  // The dirname must be the very bytes asked for: where letter case makes
  // two folders (Linux), a record of another spelling is another add-on's.
  if (record->kind != kind || record->dirname != dirname) {
    return refuse("the record names another add-on");
  }
  return RecordLookup::Found;
}

}  // namespace tovik
