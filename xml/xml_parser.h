// The byte-at-a-time push parser that builds an XmlNode tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace tovik {

class XmlParser {
 public:
  // The codes are part of the parser's contract; any other value acts as Error.
  enum State : int32_t {
    Start = 0,
    StartTag = 1,
    EndTag = 2,
    Text = 3,
    Error = 4,
    TagOpen = 10,
    Bang = 11,
    CommentOpen = 12,
    Comment = 20,
    CommentDash = 21,
    CommentDashDash = 22,
    MarkupDecl = 30,
    Pi = 40,
    PiQuestion = 41,
    CdataOpen = 50,
    CdataC = 51,
    CdataCD = 52,
    CdataCDA = 53,
    CdataCDAT = 54,
    CdataCDATA = 55,
    Cdata = 56,
    CdataBracket = 57,
    CdataBracketBracket = 58,
  };

  // Told of nodes as the parser completes them, so that a reader can take
  // what it needs while the document streams past and have the nodes dropped.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The node's name and attributes have just been read: an element's at the
    // end of its start tag, a processing instruction's at its end.
    virtual void OnTag(XmlNode& node) = 0;
    // The node is complete; false has it removed from the tree at once, with
    // what lies below it.
    virtual bool OnClose(XmlNode& node) = 0;
  };

  // A document that opens more nodes at once (its nesting, below the
  // document node), or a tag with more attributes, is refused as in Error.
  // The host's list and the descriptor are two levels deep with at most
  // three attributes a tag, so no real one comes near either bound. Without
  // them a few bytes of document made the parser hold far more: an open node
  // costs some 150 bytes where "<a>" takes 3, an attribute 64 where "b " takes
  // 2, and 30 MB of "<a>" held 1.7 GB. Within them the open nodes cost at most
  // a few megabytes (256 nodes of 256 attributes), and the texts held are
  // never more than twice their bytes, so a reader that drops the nodes it has
  // no use for (see Listener) holds a small multiple of the document at most.
  static constexpr size_t kMaxDepth = 256;
  static constexpr size_t kMaxAttributes = 256;

  XmlParser() = default;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Takes one byte: 0 when taken, -1 when refused because the parser is (now
  // or already) in Error.
  int32_t Feed(char c);
  // Feeds the bytes in order, exactly as Feed(char) one at a time would, up
  // to the first refused one; returns how many were taken (all, or the index
  // of the refused byte).
  size_t Feed(std::string_view bytes);
  // Tells listener (null for none) of every node from now on; it must outlive
  // the feeding.
  void SetListener(Listener* listener) { listener_ = listener; }
  bool IsError() const;
  // How many bytes were taken; in a listener's call, the offset of the byte
  // that completed the tag or the node (for an element's close, the ">" of
  // its end tag).
  uint64_t Taken() const { return taken_; }
  // The offset of the "<" that began the last tag read, so that a listener
  // can tell where an element's start tag stood in the document.
  uint64_t TagStart() const { return tagStart_; }
  // True when every construct that was opened has been closed.
  bool IsComplete() const;
  // The document node, or null when nothing was fed. Owned by the parser.
  XmlNode* Document() const { return document_.get(); }
  int32_t state() const { return state_; }

 private:
  // False, opening nothing, when kMaxDepth nodes are open already.
  [[nodiscard]] bool OpenNode(int32_t s);
  void CloseCurrent();
  // False when the tag has more than kMaxAttributes attributes.
  [[nodiscard]] bool ParseTag();
  // ParseTag, then tells the listener.
  [[nodiscard]] bool ReadTag();
  // Enters Error and refuses the byte at hand.
  int32_t FeedByte(char c);
  int32_t Refuse() {
    state_ = Error;
    return -1;
  }
  void Add(char c) { current_->name.push_back(c); }

  int32_t state_ = Start;
  std::string endTagName_;
  int32_t quote_ = 0;
  std::unique_ptr<XmlNode> document_;
  XmlNode* current_ = nullptr;
  size_t depth_ = 0;  // the nodes open below the document node
  uint64_t taken_ = 0;
  uint64_t tagStart_ = 0;
  Listener* listener_ = nullptr;
  // A node that a listener dropped, kept with its buffers for the next one.
  std::unique_ptr<XmlNode> spare_;
};

}  // namespace tovik
