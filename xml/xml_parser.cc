#include "xml/xml_parser.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "platform/ascii.h"

namespace tovik {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool XmlParser::IsError() const {
  // Error, and any code outside the table, which behaves as Error.
  int32_t s = state_;
  bool known = (s >= Start && s <= Text) || (s >= TagOpen && s <= CommentOpen) ||
               (s >= Comment && s <= CommentDashDash) || s == MarkupDecl || s == Pi ||
               s == PiQuestion || (s >= CdataOpen && s <= CdataBracketBracket);
  return !known || s == Error;
}

bool XmlParser::IsComplete() const {
  return state_ == Text && current_ != nullptr && current_ == document_.get();
}

bool XmlParser::OpenNode(int32_t s) {
  if (depth_ == kMaxDepth) return false;
  ++depth_;
  quote_ = 0;
  endTagName_.clear();
  state_ = s;
  std::unique_ptr<XmlNode> node = std::move(spare_);
  if (node == nullptr) node = std::make_unique<XmlNode>();
  // The offset is a 32-bit count; a text beyond that range pins it at the
  // largest value, which still never exceeds the text's final length.
  size_t length = current_->text.size();
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  node->textOffset = static_cast<int32_t>(length < kMax ? length : kMax);
  node->parent = current_;
  XmlNode* raw = node.get();
  current_->children.push_back(std::move(node));
  current_ = raw;
  return true;
}

void XmlParser::CloseCurrent() {
  state_ = Text;
  --depth_;
  XmlNode* closed = current_;
  current_ = current_->parent;
  if (listener_ == nullptr || listener_->OnClose(*closed)) return;
  // Nothing was opened after the closed node, so it is its parent's last child.
  std::unique_ptr<XmlNode> dropped = std::move(current_->children.back());
  current_->children.pop_back();
  if (!dropped->children.empty()) return;  // freed here, whatever its depth
  // Kept, emptied, for the next node, so that a streamed document of any
  // length costs no allocation per node once the first few have been made.
  dropped->selfClosed = true;
  dropped->name.clear();
  dropped->text.clear();
  dropped->attributes.clear();
  spare_ = std::move(dropped);
}

// Splits the raw text of a tag, held as the node's name, into its tokens:
// white space outside quotes separates them, quote marks are dropped, and a
// quoted stretch stays inside its token. The first token becomes the name and
// each other one an attribute, split at its first "=" (no "=": an empty
// value). A final "/" marks the tag as self-closed and goes onto the name.
// With no token at all the raw text stays the name.
bool XmlParser::ParseTag() {
  std::string& raw = current_->name;
  size_t end = raw.size();
  const bool selfClosed = end > 0 && raw[end - 1] == '/';
  if (selfClosed) --end;
  // The name is written over the raw text, never ahead of what was read.
  size_t nameLength = 0;
  size_t tokens = 0;
  bool inToken = false;
  bool inValue = false;
  char quote = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = raw[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
        continue;
      }
    } else if (IsSpace(c)) {
      inToken = false;
      continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (!inToken) {
      inToken = true;
      if (++tokens > 1) {
        if (current_->attributes.size() == kMaxAttributes) return false;
        current_->attributes.emplace_back();
        inValue = false;
      }
    }
    if (tokens == 1) {
      raw[nameLength++] = c;
    } else if (inValue) {
      current_->attributes.back().value.push_back(c);
    } else if (c == '=') {
      inValue = true;
    } else {
      current_->attributes.back().name.push_back(c);
    }
  }
  if (tokens == 0) return true;
  raw.resize(nameLength);
  if (selfClosed) raw.push_back('/');
  return true;
}

bool XmlParser::ReadTag() {
  if (!ParseTag()) return false;
  if (listener_ != nullptr) listener_->OnTag(*current_);
  return true;
}

int32_t XmlParser::Feed(char c) {
  const int32_t result = FeedByte(c);
  if (result == 0) ++taken_;
  return result;
}

int32_t XmlParser::FeedByte(char c) {
  // A few rows hand the byte on to another state; the loop takes it there
  // instead of calling Feed again.
  for (;;) {
    switch (state_) {
      case Start:
        document_ = std::make_unique<XmlNode>();
        current_ = document_.get();
        state_ = Text;
        continue;

      case Text:
        if (c == '<') {
          tagStart_ = taken_;
          state_ = TagOpen;
        } else {
          current_->text.push_back(c);
        }
        return 0;

      case TagOpen:
        switch (c) {
          case '!':
            state_ = Bang;
            return 0;
          case '/':
            endTagName_.clear();
            state_ = EndTag;
            return 0;
          case '>':
            // "<>" is an error, but the ">" itself is still taken; the next
            // byte is the one refused.
            state_ = Error;
            return 0;
          case '?':
            if (!OpenNode(Pi)) return Refuse();
            Add('?');
            return 0;
          default:
            if (!OpenNode(StartTag)) return Refuse();
            continue;
        }

      case StartTag:
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
          Add(c);
        } else if (c == '>') {
          if (!ReadTag()) return Refuse();
          if (!current_->name.empty() && current_->name.back() == '/') {
            CloseCurrent();
          } else {
            current_->selfClosed = false;
            state_ = Text;
          }
        } else {
          if (c == '"' || c == '\'') quote_ = c;
          Add(c);
        }
        return 0;

      case EndTag:
        if (c != '>') {
          endTagName_.push_back(c);
          return 0;
        }
        if (current_ == document_.get() ||
            !platform::EqualsIgnoringAsciiCase(endTagName_, current_->name)) {
          return Refuse();
        }
        CloseCurrent();
        return 0;

      case Bang:
        if (c == '-') {
          state_ = CommentOpen;
          return 0;
        }
        if (c == '[') return OpenNode(CdataOpen) ? 0 : Refuse();
        if (!OpenNode(MarkupDecl)) return Refuse();
        Add('!');
        continue;

      case CommentOpen:
        if (c == '-') {
          state_ = Comment;
          return 0;
        }
        state_ = Error;
        return -1;

      case Comment:
        if (c == '-') state_ = CommentDash;
        return 0;

      case CommentDash:
        state_ = c == '-' ? CommentDashDash : Comment;
        return 0;

      case CommentDashDash:
        if (c == '>') {
          state_ = Text;
        } else if (c == '-') {
          state_ = CommentDash;
        } else {
          state_ = Comment;
        }
        return 0;

      case MarkupDecl:
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
          Add(c);
        } else if (c == '>') {
          CloseCurrent();
        } else {
          if (c == '"' || c == '\'') quote_ = c;
          Add(c);
        }
        return 0;

      case Pi:
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
          Add(c);
        } else if (c == '?') {
          state_ = PiQuestion;
        } else {
          if (c == '"' || c == '\'') quote_ = c;
          Add(c);
        }
        return 0;

      case PiQuestion:
        if (c == '>') {
          if (!ReadTag()) return Refuse();
          CloseCurrent();
          return 0;
        }
        Add('?');
        state_ = Pi;
        continue;

      case CdataOpen:
      case CdataC:
      case CdataCD:
      case CdataCDA:
      case CdataCDAT: {
        static constexpr char kWord[] = "CDATA";
        if (c != kWord[state_ - CdataOpen]) {
          state_ = Error;
          return -1;
        }
        state_ = state_ + 1;
        return 0;
      }

      case CdataCDATA:
        if (c != '[') {
          state_ = Error;
          return -1;
        }
        current_->name = "!CDATA ";
        state_ = Cdata;
        return 0;

      case Cdata:
        if (c == ']') {
          state_ = CdataBracket;
        } else {
          Add(c);
        }
        return 0;

      case CdataBracket:
        if (c == ']') {
          state_ = CdataBracketBracket;
        } else {
          Add(']');
          Add(c);
          state_ = Cdata;
        }
        return 0;

      case CdataBracketBracket:
        if (c == '>') {
          CloseCurrent();
        } else if (c == ']') {
          Add(']');
        } else {
          Add(']');
          Add(']');
          Add(c);
          state_ = Cdata;
        }
        return 0;

      default:  // Error, and any code outside the table
        return -1;
    }
  }
}

namespace {

// The end of the run of bytes from p that are none of a, b and c.
const char* RunUntil(const char* p, const char* end, char a, char b, char c) {
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

const char* RunUntil(const char* p, const char* end, char a) {
  const void* found = std::memchr(p, a, static_cast<size_t>(end - p));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

size_t XmlParser::Feed(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  while (p < end) {
    // Runs of bytes that only add to a text, or pass, in the present state
    // go in at once; each byte that ends a run goes through Feed(char).
    const char* run = p;
    switch (state_) {
      case Text:
        run = RunUntil(p, end, '<');
        current_->text.append(p, run);
        break;
      case StartTag:
      case MarkupDecl:
        run = quote_ != 0 ? RunUntil(p, end, static_cast<char>(quote_))
                          : RunUntil(p, end, '>', '"', '\'');
        current_->name.append(p, run);
        break;
      case Pi:
        run = quote_ != 0 ? RunUntil(p, end, static_cast<char>(quote_))
                          : RunUntil(p, end, '?', '"', '\'');
        current_->name.append(p, run);
        break;
      case EndTag:
        run = RunUntil(p, end, '>');
        endTagName_.append(p, run);
        break;
      case Comment:
        run = RunUntil(p, end, '-');
        break;
      case Cdata:
        run = RunUntil(p, end, ']');
        current_->name.append(p, run);
        break;
      default:
        break;
    }
    taken_ += static_cast<uint64_t>(run - p);
    p = run;
    if (p == end) break;
    if (Feed(*p) != 0) return static_cast<size_t>(p - begin);
    ++p;
  }
  return bytes.size();
}

}  // namespace tovik
