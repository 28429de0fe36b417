// The base of every object that keeps itself as XML text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace tovik {
namespace platform {
class Disk;
enum class FileProblem;
}  // namespace platform

class XmlSerializable {
 public:
  XmlSerializable() = default;
  virtual ~XmlSerializable() = default;

  // Builds the object's content from a byte buffer holding an XML document.
  virtual bool Parse(const char* data, unsigned len);
  // The object's complete XML text.
  virtual std::string Serialize();
  // Reads the object from its file.
  virtual bool Load();
  // Writes the object to its file.
  virtual bool Save();

  // The len bytes at data with their entity references replaced, converted to
  // the local code page when encoding is "utf-8".
  std::string DecodeText(const char* data, unsigned len) const;
  // DecodeText of the node's text; empty for a null node.
  std::string TextOf(const XmlNode* node) const;
  // Sets encoding from the declaration among the document node's children.
  void DetectEncoding(const XmlNode* document);
  // text with & < > " ' written as references, converted to UTF-8 when
  // encoding is "utf-8". DecodeText undoes it.
  std::string Escape(const std::string& text) const;

  // Fills the object from the file at path through Parse; false when the file
  // cannot be opened or read whole, or Parse refuses it. A failing read
  // throws FileError.
  bool LoadFromFile(const std::string& path);
  // Writes the text of Serialize to path through platform::ReplaceFileContents;
  // false, with the file as it was, on any failure. Throws nothing.
  bool SaveToFile(const std::string& path);
  // The same through disk, with problem (when given) set to the cause of a
  // failure.
  bool SaveToFile(const std::string& path, platform::Disk& disk,
                  platform::FileProblem* problem = nullptr);

  std::string encoding = "utf-8";
};

// Reads the file at path as LoadFromFile does, for a reader that takes a
// document in pieces: tells begin the file's length, then hands its bytes to
// take a piece at a time, in order, never holding more than one piece. False
// when the file is missing or cannot be opened, is too long for Parse, or
// shrinks while it is read (take may have had some pieces then), with
// problem (when given) set to why: the file layer's problem when it cannot
// be opened (NotFound when it is missing), TooLarge, or Unreadable. A failing
// read throws FileError.
bool ReadFileInPieces(const std::string& path, const std::function<void(uint64_t length)>& begin,
                      const std::function<void(std::string_view piece)>& take,
                      platform::FileProblem* problem = nullptr);

// True when encoding names UTF-8 ("utf-8" in any ASCII case).
bool IsUtf8Encoding(const std::string& encoding);

// Appends text to out with its references replaced: &amp; &lt; &gt; &quot;
// &apos;, their names in any ASCII case. Any other reference, and one still
// open at the end, is dropped with its "&". Converts nothing.
void AppendDecoded(std::string_view text, std::string* out);
// text with its line ends as an XML processor reads them: each CR LF pair and
// each lone CR become one LF; nothing else changes.
std::string WithXmlLineEnds(std::string_view text);
// Appends text to out with & < > " ' written as references. Converts nothing.
void AppendEscaped(std::string_view text, std::string* out);
// How many bytes AppendEscaped appends for text.
size_t EscapedLength(std::string_view text);

}  // namespace tovik
