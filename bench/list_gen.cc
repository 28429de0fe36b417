// Writes two lists of enabled gadgets with the same N entries, the way the
// host writes its list: FOLDER/shuffled.xml in a random order and
// FOLDER/ordered.xml in the host's own key order.
//   list_gen N SEED FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/list_text.h"

namespace {

struct Entry {
  std::string key;
  std::string name;
  bool isOpen;
  std::string basename;
};

// Words of gadget names: English, and Japanese in Shift_JIS ("ソフト" and
// "表示" hold a backslash as a trailing byte), some with characters that the
// file escapes.
const char* const kVendors[] = {
    "Desktop Widgets Deluxe",
    "Acme Gadget Works",
    "Tom & Jerry's Tools",
    "Rock'n'Roll Apps",
    "\x83\x66\x83\x58\x83\x4E\x83\x67\x83\x62\x83\x76\x8F\xAC\x95\xA8",  // デスクトップ小物
    "\x83\x4B\x83\x57\x83\x46\x83\x62\x83\x67\x8F\x57",                  // ガジェット集
    "Open Desktop Collection",
    "Sidebar <Classic>",
    "\x95\xD6\x97\x98\x83\x5C\x83\x74\x83\x67",
    "Gadget Gallery Pro"};
const char* const kKinds[] = {"Clock",
                              "Weather",
                              "Calendar",
                              "Sticky \"Notes\"",
                              "Calculator",
                              "CPU Meter",
                              "Slideshow",
                              "\x8E\x9E\x8C\x76",                          // 時計
                              "\x93\x56\x8B\x43",                          // 天気
                              "\x83\x4A\x83\x8C\x83\x93\x83\x5F\x81\x5B",  // カレンダー
                              "\x95\x74\xE2\xB3",                          // 付箋
                              "\x93\x64\x91\xEC",                          // 電卓
                              "\x95\x5C\x8E\xA6",                          // 表示
                              "\x83\x6A\x83\x85\x81\x5B\x83\x58",          // ニュース
                              "\x8A\x94\x89\xBF",                          // 株価
                              "\x95\xC7\x8E\x86"};                         // 壁紙

bool Write(const std::string& path, const std::vector<const Entry*>& entries) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string text = "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>";
  for (const Entry* e : entries) {
    text += "<EnableGadget isOpen=\"";
    text += e->isOpen ? "1" : "0";
    text += "\" basename=\"";
    bench::AppendEscaped(&text, e->basename);
    text += "\">";
    bench::AppendEscaped(&text, e->name);
    text += "</EnableGadget>";
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), f);
      text.clear();
    }
  }
  text += "</EnableGadgets>";
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: list_gen N SEED FOLDER\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
  const std::string folder = argv[3];

  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    Entry e;
    e.name = std::string(kVendors[rng() % std::size(kVendors)]) + " " +
             kKinds[rng() % std::size(kKinds)] + " " + std::to_string(i);
    e.isOpen = rng() % 3 == 0;
    e.basename = rng() % 20 == 0 ? "gadget2" : "gadget";
    e.key = e.basename + "/" + e.name;
    entries.push_back(std::move(e));
  }
  std::vector<const Entry*> order;
  for (const Entry& e : entries) order.push_back(&e);
  std::shuffle(order.begin(), order.end(), rng);
  if (!Write(folder + "/shuffled.xml", order)) return 1;
  // Sorted by a form of the keys whose byte order is the host's order, each
  // character as two bytes (a single-byte one after a zero), much faster to
  // compare than the keys themselves.
  std::vector<std::pair<std::string, const Entry*>> sortable;
  sortable.reserve(order.size());
  for (const Entry* e : order) {
    std::string form;
    for (size_t i = 0; i < e->key.size();) {
      unsigned c = bench::NextSjisChar(e->key, &i);
      form.push_back(static_cast<char>(c >> 8));
      form.push_back(static_cast<char>(c & 0xFF));
    }
    sortable.emplace_back(std::move(form), e);
  }
  std::sort(sortable.begin(), sortable.end());
  for (size_t i = 0; i < order.size(); ++i) order[i] = sortable[i].second;
  if (!Write(folder + "/ordered.xml", order)) return 1;
  return 0;
}
