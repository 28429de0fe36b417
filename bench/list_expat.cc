// The anchor of the list benchmark: what a program built on libexpat does for
// the installer's one change to the host's list. It reads the list into a map
// of its entries in the host's key order, opens the gadget NAME (adding it
// when missing) and writes the list back as durably as the installer does: a
// new file beside it, pushed to the disk, renamed over the old one.
//   list_expat LIST NAME
//
// The document is declared Shift_JIS, which libexpat cannot decode; it is read
// as ISO-8859-1 instead, the fastest way through libexpat that keeps every
// byte: each byte comes back as one character and is turned back into it.
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/list_text.h"

namespace {

struct Entry {
  std::string name;
  bool isOpen = false;
  std::string basename;
};

using Map = std::map<std::string, Entry, bench::SjisLess>;

struct Reader {
  Map entries;
  bool inEntry = false;
  Entry entry;
};

// The bytes of ISO-8859-1 text that libexpat hands over in UTF-8.
void AppendLatin1(std::string* out, const char* utf8, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back(
          static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    }
  }
}

bool ReadsAsNonZero(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (value[i] != '0') return true;
  }
  return false;
}

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* r = static_cast<Reader*>(data);
  if (std::strcmp(name, "EnableGadget") != 0) return;
  r->inEntry = true;
  r->entry = Entry();
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], "isOpen") == 0) {
      std::string value;
      AppendLatin1(&value, attributes[i + 1], std::strlen(attributes[i + 1]));
      r->entry.isOpen = ReadsAsNonZero(value);
    } else if (std::strcmp(attributes[i], "basename") == 0) {
      AppendLatin1(&r->entry.basename, attributes[i + 1], std::strlen(attributes[i + 1]));
    }
  }
}

void XMLCALL End(void* data, const XML_Char* name) {
  auto* r = static_cast<Reader*>(data);
  if (!r->inEntry || std::strcmp(name, "EnableGadget") != 0) return;
  r->inEntry = false;
  std::string key = r->entry.basename + "/" + r->entry.name;
  r->entries.emplace(std::move(key), std::move(r->entry));
}

void XMLCALL Text(void* data, const XML_Char* text, int len) {
  auto* r = static_cast<Reader*>(data);
  if (r->inEntry) AppendLatin1(&r->entry.name, text, static_cast<size_t>(len));
}

bool Read(const char* path, Map* entries) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  XML_Parser parser = XML_ParserCreate("ISO-8859-1");
  Reader reader;
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Text);
  bool ok = true;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, 1 << 16);
    ssize_t n = read(fd, buffer, 1 << 16);
    if (n < 0 || XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  XML_ParserFree(parser);
  close(fd);
  *entries = std::move(reader.entries);
  return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Write(const std::string& path, const Map& entries) {
  const std::string temp = path + ".~new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text = "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>";
  bool ok = true;
  for (const auto& [key, e] : entries) {
    text += "<EnableGadget isOpen=\"";
    text += e.isOpen ? "1" : "0";
    text += "\" basename=\"";
    bench::AppendEscaped(&text, e.basename);
    text += "\">";
    bench::AppendEscaped(&text, e.name);
    text += "</EnableGadget>";
    if (text.size() >= (1 << 16)) {
      ok = ok && WriteAll(fd, text);
      text.clear();
    }
  }
  text += "</EnableGadgets>";
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  int dir = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: list_expat LIST NAME\n");
    return 2;
  }
  Map entries;
  if (!Read(argv[1], &entries)) {
    std::fprintf(stderr, "list_expat: %s is no list\n", argv[1]);
    return 1;
  }
  const std::string name = argv[2];
  Entry* gadget = nullptr;
  for (auto& [key, e] : entries) {
    if (e.name == name) {
      gadget = &e;
      break;
    }
  }
  if (gadget == nullptr) gadget = &entries.emplace(name, Entry{name, false, ""}).first->second;
  gadget->isOpen = true;
  gadget->basename = "gadget";
  return Write(argv[1], entries) ? 0 : 1;
}
