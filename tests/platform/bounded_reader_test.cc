#include "platform/bounded_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"

namespace tovik::platform {
namespace {

using test::TestFolder;
using test::WriteBytes;

// Bytes that differ from their neighbours, so that a piece read from the
// wrong place shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class BoundedReaderTest : public ::testing::Test {
 protected:
  void ReadAcrossTheBufferEdge(bool watched);

  // A file of the given bytes, open for reading.
  void Open(const std::string& bytes) {
    file_.Close();
    WriteBytes(folder_.path() / "stretch", bytes);
    ASSERT_TRUE(file_.OpenRead(ProgramPath((folder_.path() / "stretch").string())));
  }

  TestFolder folder_{"platform"};
  File file_;
};

// The buffer holds 64 KiB: pieces of odd sizes from an odd start cross its
// edge, and the bytes passed over still move the reading on, whether they are
// watched (read) or not (passed over in the file).
TEST_F(BoundedReaderTest, ReadsAcrossTheBufferEdge) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched);
    ReadAcrossTheBufferEdge(watched);
  }
}

void BoundedReaderTest::ReadAcrossTheBufferEdge(bool watched) {
  const std::string bytes = Pattern(3 * 64 * 1024 + 123);
  Open(bytes);
  const uint64_t start = 17;
  BoundedReader reader(file_, start, bytes.size() - start);
  std::string seen;
  if (watched) reader.Watch([&seen](const char* p, size_t n) { seen.append(p, n); });
  std::string taken;
  uint64_t at = start;
  for (size_t piece = 1000; reader.remaining() > 0; piece = piece * 3 % 70001 + 1) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(piece, reader.remaining()));
    if (piece % 2 == 0) {
      ASSERT_TRUE(reader.Take(nullptr, n));
    } else {
      std::string out(n, '\0');
      ASSERT_TRUE(reader.Take(out.data(), n));
      ASSERT_EQ(out, bytes.substr(at, n)) << "at " << at;
    }
    at += n;
    ASSERT_EQ(reader.position(), at - start);
    // The file's position may move between two calls.
    file_.Seek(0);
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(seen, watched ? bytes.substr(start) : "");
  char one;
  EXPECT_FALSE(reader.Take(&one, 1));
}

// A stretch never reads past its end, though the file goes on; a call that
// asks for more than is left takes nothing.
TEST_F(BoundedReaderTest, StopsAtTheBound) {
  const std::string bytes = Pattern(200 * 1024);
  Open(bytes);
  BoundedReader reader(file_, 100, 70000);
  std::string out(70001, '\0');
  EXPECT_FALSE(reader.Take(out.data(), 70001));
  EXPECT_EQ(reader.position(), 0u);
  EXPECT_EQ(reader.remaining(), 70000u);
  ASSERT_TRUE(reader.Take(out.data(), 69999));
  EXPECT_FALSE(reader.Take(out.data(), 2));
  ASSERT_TRUE(reader.Take(out.data(), 1));
  EXPECT_EQ(out[0], bytes[100 + 69999]);
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_TRUE(reader.Take(out.data(), 0));
}

// A file shorter than its stretch (it shrank, or a header promised too much)
// fails the call that meets its end and every call after it.
TEST_F(BoundedReaderTest, ShortFileEndsTheStretch) {
  const std::string bytes = Pattern(100 * 1024);
  Open(bytes);
  BoundedReader reader(file_, 10, bytes.size());
  std::string out(80 * 1024, '\0');
  ASSERT_TRUE(reader.Take(out.data(), 1000));
  EXPECT_EQ(out.substr(0, 1000), bytes.substr(10, 1000));
  EXPECT_FALSE(reader.Take(out.data(), out.size()));
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_FALSE(reader.Take(out.data(), 1));

  // From a start past the file's end, or at it, the stretch is empty.
  for (uint64_t start : {uint64_t{bytes.size()}, uint64_t{bytes.size()} + 5}) {
    BoundedReader empty = BoundedReader::ToEnd(file_, start);
    EXPECT_EQ(empty.remaining(), 0u) << start;
    EXPECT_FALSE(empty.Take(out.data(), 1)) << start;
  }
  BoundedReader rest = BoundedReader::ToEnd(file_, bytes.size() - 3);
  ASSERT_EQ(rest.remaining(), 3u);
  ASSERT_TRUE(rest.Take(out.data(), 3));
  EXPECT_EQ(out.substr(0, 3), bytes.substr(bytes.size() - 3));
}

// A stretch in memory reads and is watched as one in a file.
TEST(BoundedReaderMemoryTest, ReadsAndWatchesLikeAFile) {
  const std::string bytes = Pattern(1000);
  BoundedReader reader(bytes.data() + 10, 900);
  std::string seen;
  reader.Watch([&seen](const char* p, size_t n) { seen.append(p, n); });
  std::string out(500, '\0');
  ASSERT_TRUE(reader.Take(out.data(), 500));
  EXPECT_EQ(out, bytes.substr(10, 500));
  ASSERT_TRUE(reader.Take(nullptr, 300));
  EXPECT_FALSE(reader.Take(out.data(), 101));
  EXPECT_EQ(reader.remaining(), 100u);
  ASSERT_TRUE(reader.Take(out.data(), 100));
  EXPECT_EQ(seen, bytes.substr(10, 900));
}

}  // namespace
}  // namespace tovik::platform
