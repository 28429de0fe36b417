// What the store tests share: the test folder, whole-file I/O, the failing
// disk of tests/support/, and the pieces of list files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "tests/support/failing_disk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"

namespace tovik::test {

// The declaration that the list's writer puts first.
inline const std::string kDecl = "<?xml version=\"1.0\" encoding='Shift_JIS' ?>";

// An entry as the list's writer writes it.
inline std::string Entry(const std::string& isOpen, const std::string& basename,
                         const std::string& name) {
  return "<EnableGadget isOpen=\"" + isOpen + "\" basename=\"" + basename + "\">" + name +
         "</EnableGadget>";
}

// A list file as the list's writer writes it, around the entries given.
inline std::string ListFile(const std::string& entries) {
  return kDecl + "<EnableGadgets>" + entries + "</EnableGadgets>";
}

// ASCII text as an editor might save it in UTF-16, with a byte-order mark.
inline std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

inline std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace tovik::test
