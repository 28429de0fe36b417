#include "xml/xml_parser.h"

#include <limits>
#include <string_view>
#include <vector>

namespace tovik {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits the raw text of a tag into its tokens: white space outside quotes
// separates them, quote marks are dropped, and a quoted stretch stays inside
// its token. A final "/" marks the tag as self-closed and goes onto the first
// token.
std::vector<std::string> Tokenize(std::string_view tagText) {
  std::vector<std::string> tokens;
  bool selfClosed = false;
  if (!tagText.empty() && tagText.back() == '/') {
    selfClosed = true;
    tagText.remove_suffix(1);
  }
  char quote = 0;
  std::string token;
  for (char c : tagText) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        token.push_back(c);
      }
    } else if (IsSpace(c)) {
      if (!token.empty()) {
        tokens.push_back(std::move(token));
        token.clear();
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  if (selfClosed && !tokens.empty()) tokens.front().push_back('/');
  return tokens;
}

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

void XmlParser::OpenNode(int32_t s) {
  quote_ = 0;
  endTagName_.clear();
  state_ = s;
  auto node = std::make_unique<XmlNode>();
  // The offset is a 32-bit count; a text beyond that range pins it at the
  // largest value, which still never exceeds the text's final length.
  size_t length = current_->text.size();
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  node->textOffset = static_cast<int32_t>(length < kMax ? length : kMax);
  node->parent = current_;
  XmlNode* raw = node.get();
  current_->children.push_back(std::move(node));
  current_ = raw;
}

void XmlParser::CloseCurrent() {
  state_ = Text;
  current_ = current_->parent;
}

void XmlParser::ParseTag() {
  std::vector<std::string> tokens = Tokenize(current_->name);
  if (tokens.empty()) return;
  current_->name = std::move(tokens.front());
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    size_t eq = token.find('=');
    if (eq == std::string::npos) {
      current_->attributes.push_back({token, std::string()});
    } else {
      current_->attributes.push_back({token.substr(0, eq), token.substr(eq + 1)});
    }
  }
}

int32_t XmlParser::Feed(char c) {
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
            OpenNode(Pi);
            Add('?');
            return 0;
          default:
            OpenNode(StartTag);
            continue;
        }

      case StartTag:
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
          Add(c);
        } else if (c == '>') {
          ParseTag();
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
        if (current_ == document_.get() || !EqualsIgnoringAsciiCase(endTagName_, current_->name)) {
          state_ = Error;
          return -1;
        }
        CloseCurrent();
        return 0;

      case Bang:
        if (c == '-') {
          state_ = CommentOpen;
          return 0;
        }
        if (c == '[') {
          OpenNode(CdataOpen);
          return 0;
        }
        OpenNode(MarkupDecl);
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
          ParseTag();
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

}  // namespace tovik
