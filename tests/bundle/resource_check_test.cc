#include "bundle/resource_check.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "bundle/resource_bundle.h"
#include "platform/crc32.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/file_bytes.h"

namespace tovik::bundle {
namespace {

using platform::Crc32;
using platform::ProgramPath;

// The bytes without the holes, as the check sees them.
std::string WithoutHoles(const std::string& bytes, const std::vector<ByteSpan>& holes) {
  std::string kept;
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool left = false;
    for (const ByteSpan& h : holes) left = left || (i >= h.offset && i - h.offset < h.size);
    if (!left) kept += bytes[i];
  }
  return kept;
}

// Holes at the start, inside, overlapping, at the end and beyond it, with the
// bytes given in two parts split inside a hole and outside one.
TEST(ResourceCheckTest, CrcSkippingLeavesOutExactlyTheHoles) {
  const std::string bytes = test::VaryingBytes(1000, 3);
  const std::vector<ByteSpan> holes = {{0, 3}, {100, 4}, {102, 10}, {500, 0}, {996, 50}};
  const std::string kept = WithoutHoles(bytes, holes);
  EXPECT_EQ(Crc32Skipping(bytes.data(), bytes.size(), 0, holes, 0),
            Crc32(kept.data(), kept.size()));
  for (size_t split : {size_t{1}, size_t{101}, size_t{112}, size_t{998}}) {
    SCOPED_TRACE(split);
    uint32_t crc = Crc32Skipping(bytes.data(), split, 0, holes, 0);
    crc = Crc32Skipping(bytes.data() + split, bytes.size() - split, split, holes, crc);
    EXPECT_EQ(crc, Crc32(kept.data(), kept.size()));
  }
}

// Read a piece at a time, with a hole across a piece's end; a file shorter
// than its length, and a stop, fail.
TEST(ResourceCheckTest, CrcOfAFileIsThatOfItsBytesWithoutTheHoles) {
  test::TestFolder folder{"platform"};
  const std::string bytes = test::VaryingBytes(2 * 1024 * 1024 + 77, 5);
  test::WriteBytes(folder.path() / "file", bytes);
  File file;
  ASSERT_TRUE(file.OpenRead(ProgramPath((folder.path() / "file").string())));
  const std::vector<ByteSpan> holes = {{1024 * 1024 - 2, 4}, {bytes.size() - 4, 4}};
  const std::string kept = WithoutHoles(bytes, holes);
  uint32_t crc = 0;
  ASSERT_TRUE(Crc32OfFile(ReadAtOf(file), bytes.size(), holes, nullptr, &crc));
  EXPECT_EQ(crc, Crc32(kept.data(), kept.size()));
  EXPECT_FALSE(Crc32OfFile(ReadAtOf(file), bytes.size() + 1, holes, nullptr, &crc));
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(Crc32OfFile(ReadAtOf(file), bytes.size(), holes, &stop, &crc));
}

// Pieces given as they are written, one of them by its CRC-32 alone, come to
// the CRC-32 of the whole without the holes, and count every byte.
TEST(ResourceCheckTest, CheckCrcOfPiecesIsThatOfTheWholeWithoutTheHoles) {
  const std::string bytes = test::VaryingBytes(5000, 7);
  const std::vector<ByteSpan> holes = {{10, 4}, {4990, 4}};
  CheckCrc sum(holes);
  sum.Add(bytes.data(), 12);  // ends inside the first hole
  sum.Add(bytes.data() + 12, 988);
  sum.AddCounted(Crc32(bytes.data() + 1000, 3000), 3000);
  sum.Add(bytes.data() + 4000, 1000);
  const std::string kept = WithoutHoles(bytes, holes);
  EXPECT_EQ(sum.crc(), Crc32(kept.data(), kept.size()));
  EXPECT_EQ(sum.length(), bytes.size());
}

// The CRC-32 of any bytes, from the pieces that a check took beside, from
// those it left out for a hole, and from the bytes read again at the ends;
// the same when the check ran first, ran on another thread while the bytes
// were asked for, or stopped before it had taken anything.
TEST(ResourceCheckTest, PieceCrcsTellTheCrcOfAnyBytesWhateverTheCheckTook) {
  test::TestFolder folder{"platform"};
  const std::string bytes = test::VaryingBytes(5 * kCheckPiece + 77, 9);
  test::WriteBytes(folder.path() / "file", bytes);
  File checked, copied;
  ASSERT_TRUE(checked.OpenRead(ProgramPath((folder.path() / "file").string())));
  ASSERT_TRUE(copied.OpenRead(ProgramPath((folder.path() / "file").string())));
  const std::vector<ByteSpan> holes = {{2 * kCheckPiece + 10, 4}};
  const std::vector<ByteSpan> asked = {
      {0, bytes.size()},                   // all of it, the hole's piece included
      {kCheckPiece, 3 * kCheckPiece},      // whole pieces only
      {5, 2 * kCheckPiece + 1},            // ends within pieces
      {kCheckPiece + 1, kCheckPiece - 2},  // inside one piece
      {bytes.size() - 70, 70},             // the short last piece
      {bytes.size(), 0},
  };
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    PieceCrcs pieces(ReadAtOf(copied), bytes.size());
    const std::atomic<bool> stop{way == 2};
    uint32_t whole = 0;
    auto check = [&] {
      (void)Crc32OfFile(ReadAtOf(checked), bytes.size(), holes, &stop, &whole, &pieces);
      pieces.End();
    };
    std::thread beside;
    if (way == 1) {
      beside = std::thread(check);
    } else {
      check();
    }
    for (const ByteSpan& span : asked) {
      SCOPED_TRACE(span.offset);
      uint32_t crc = 0;
      ASSERT_TRUE(pieces.CrcOf(span.offset, span.size, &crc));
      EXPECT_EQ(crc, Crc32(bytes.data() + span.offset, span.size));
    }
    uint32_t crc = 0;
    EXPECT_FALSE(pieces.CrcOf(bytes.size() - 10, 11, &crc));
    if (beside.joinable()) beside.join();
    if (way != 2) {
      const std::string kept = WithoutHoles(bytes, holes);
      EXPECT_EQ(whole, Crc32(kept.data(), kept.size()));
    }
  }
}

// This format's checksum covers the whole file but its own 4 bytes; the
// first one's covered the body alone, so that a changed program went unseen.
TEST(ResourceCheckTest, BundleCheckCoversWhatItsVersionCovers) {
  const std::string file = test::VaryingBytes(300, 9);
  const ReadAt read = [&file](uint64_t offset, char* out, size_t size) {
    if (offset > file.size() || file.size() - offset < size) return false;
    file.copy(out, size, offset);
    return true;
  };
  const uint64_t trailer = file.size() - kBundleTrailerSize, body = 100;
  const std::string kept = file.substr(0, trailer + 8) + file.substr(trailer + 12);
  const BundleCoverage whole = BundleCheckCoverage(kBundleVersion, body, file.size());
  EXPECT_TRUE(BundleCheckPasses(read, whole, Crc32(kept.data(), kept.size()), nullptr));
  EXPECT_FALSE(BundleCheckPasses(read, whole, Crc32(kept.data(), kept.size()) ^ 1, nullptr));
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(BundleCheckPasses(read, whole, Crc32(kept.data(), kept.size()), &stop));
  const BundleCoverage first = BundleCheckCoverage(kBundleFirstVersion, body, file.size());
  EXPECT_TRUE(BundleCheckPasses(read, first, Crc32(file.data() + body, trailer - body), nullptr));
}

TEST(ResourceCheckTest, PeCheckValueLayout) {
  const std::string value = MakePeCheckValue(0x0102030405060708u, 0xA1B2C3D4u);
  EXPECT_EQ(value,
            std::string("TOVIKCHK\x02\0\0\0\xD4\xC3\xB2\xA1\x08\x07\x06\x05\x04\x03\x02\x01", 24));
  EXPECT_EQ(value.size(), kPeCheckValueSize);
}

// Anything that is not a PE image carrying the value has no layout: a check
// of it fails, never reads out of its bytes.
TEST(ResourceCheckTest, NoLayoutWithoutAProgramThatCarriesTheValue) {
  for (const std::string& bytes : {std::string(), std::string("MZ"), std::string(64, 'M'),
                                   std::string("MZ") + std::string(200, '\xFF')}) {
    const ReadAt read = [&](uint64_t offset, char* out, size_t size) {
      if (offset > bytes.size() || bytes.size() - offset < size) return false;
      std::copy_n(bytes.data() + offset, size, out);
      return true;
    };
    PeCheckLayout layout;
    EXPECT_FALSE(FindPeCheckLayout(read, &layout));
    EXPECT_FALSE(PeCheckPasses(read, bytes.size()));
  }
}

}  // namespace
}  // namespace tovik::bundle
