// tovik-pe-dump: lists the resources of a Windows program, one line each,
// "type name language size crc32", sorted; a name in double quotes, the rest
// in decimal but the CRC-32 in hex. Two programs with the same resources give
// the same listing, whoever wrote them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "maker/pe_resources.h"
#include "tests/maker/pe_test_util.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tovik-pe-dump PROGRAM\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "tovik-pe-dump: %s: cannot be read\n", argv[1]);
    return 1;
  }
  tovik::maker::PeImage image;
  std::string error;
  if (!image.Read(std::move(bytes), &error)) {
    std::fprintf(stderr, "tovik-pe-dump: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  for (const std::string& line : tovik::testing::PeResourceLines(image)) {
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
