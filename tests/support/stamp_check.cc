// tovik-stamp-check: stamps the check value into a Windows program that
// carries its place ("BIN" 155 of 24 bytes in Japanese), as
// tovik-mkinstaller stamps an installer, so that a test program linked with
// resources of its own passes the check that the installer makes. The file
// is rewritten in place.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maker/pe_bundle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tovik-stamp-check PROGRAM\n", stderr);
    return 2;
  }
  std::string bytes;
  {
    std::ifstream in(argv[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      std::fprintf(stderr, "tovik-stamp-check: %s: cannot be read\n", argv[1]);
      return 1;
    }
  }
  std::vector<tovik::maker::PePiece> image{{std::move(bytes), {}}};
  std::string error;
  if (!tovik::maker::StampCheckValue(&image, &error)) {
    std::fprintf(stderr, "tovik-stamp-check: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(image.front().bytes.data(), static_cast<std::streamsize>(image.front().bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "tovik-stamp-check: %s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
