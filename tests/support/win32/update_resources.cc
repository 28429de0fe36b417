// update_resources IN OUT LIST: copies the program IN to OUT and gives OUT
// the resources of LIST with Windows' own calls (BeginUpdateResourceA,
// UpdateResourceA, EndUpdateResourceA), so that a test can compare what
// tovik-mkinstaller writes with what Windows writes from the same bytes.
//
// Each line of LIST is "TYPE NAME LANGUAGE FILE": TYPE and NAME a number or a
// name in double quotes, FILE the resource's bytes, or "-" to delete it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// A number as MAKEINTRESOURCE, or the name without its quotes in name.
LPCSTR ResourceId(const std::string& token, std::string* name) {
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
    *name = token.substr(1, token.size() - 2);
    return name->c_str();
  }
  return MAKEINTRESOURCEA(std::atoi(token.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: update_resources IN OUT LIST\n", stderr);
    return 2;
  }
  if (!CopyFileA(argv[1], argv[2], FALSE)) {
    std::fprintf(stderr, "update_resources: %s cannot be copied (%lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::ifstream list(argv[3]);
  if (!list) {
    std::fprintf(stderr, "update_resources: %s cannot be read\n", argv[3]);
    return 1;
  }
  HANDLE update = BeginUpdateResourceA(argv[2], FALSE);
  if (!update) {
    std::fprintf(stderr, "update_resources: BeginUpdateResourceA failed (%lu)\n", GetLastError());
    return 1;
  }
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string type, name, file;
    unsigned language = 0;
    if (!(fields >> type >> name >> language >> file)) continue;
    std::string typeName, nameName;
    LPCSTR typeId = ResourceId(type, &typeName);
    LPCSTR nameId = ResourceId(name, &nameName);
    std::string bytes;
    if (file != "-") {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    BOOL ok = UpdateResourceA(update, typeId, nameId, static_cast<WORD>(language),
                              file == "-" ? nullptr : bytes.data(),
                              static_cast<DWORD>(bytes.size()));
    if (!ok) {
      std::fprintf(stderr, "update_resources: %s: UpdateResourceA failed (%lu)\n", line.c_str(),
                   GetLastError());
      EndUpdateResourceA(update, TRUE);
      return 1;
    }
  }
  if (!EndUpdateResourceA(update, FALSE)) {
    std::fprintf(stderr, "update_resources: EndUpdateResourceA failed (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
