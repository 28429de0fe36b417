// tovik-pe-dump: lists the resources of a Windows program, one line each,
// "type name language size crc32", sorted; a name in double quotes, the rest
// in decimal but the CRC-32 in hex. Two programs with the same resources give
// the same listing, whoever wrote them.
//
// With --extract FOLDER, it writes each resource's bytes to FOLDER/<n>.bin
// and lists "type name language <n>.bin" instead, for a program that
// rebuilds the same resources with the system's own calls.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "maker/pe_image.h"
#include "tests/maker/pe_test_util.h"

int main(int argc, char** argv) {
  std::string extract;
  if (argc == 4 && std::string(argv[1]) == "--extract") {
    extract = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fputs("usage: tovik-pe-dump [--extract FOLDER] PROGRAM\n", stderr);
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
  if (!extract.empty()) {
    int n = 0;
    for (const tovik::maker::PeResource& r : image.resources()) {
      std::string file = std::to_string(n++) + ".bin";
      std::ofstream out(extract + "/" + file, std::ios::binary);
      out.write(r.data.data(), static_cast<std::streamsize>(r.data.size()));
      if (!out) {
        std::fprintf(stderr, "tovik-pe-dump: %s/%s: cannot be written\n", extract.c_str(),
                     file.c_str());
        return 1;
      }
      std::printf("%s %s %u %s\n", tovik::test::PeIdText(r.type).c_str(),
                  tovik::test::PeIdText(r.name).c_str(), r.language, file.c_str());
    }
    return 0;
  }
  for (const std::string& line : tovik::test::PeResourceLines(image)) {
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
