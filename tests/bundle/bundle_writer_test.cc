/*
 * Checks that WriteBundle, which streams a program and a bundle into an open file, agrees with
 * ResourceBundle::Serialize, which builds the same bytes in memory. Sample supplies the bundle for
 * the comparison and for the short-file test. An entry's data comes either from the bundle itself
 * or from a FileRange paired with that entry. The refusal tests expect false together with a
 * message that names the cause.
 */
#include "bundle/bundle_writer.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/file_bytes.h"

namespace tovik::bundle {
namespace {

using platform::kLanguageJapanese;
using platform::kTypeBinary;
using platform::kTypeSetting;
using platform::kTypeString;
using platform::ProgramPath;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// Two samples differ only in the data of entry 151, so Sample("") with a file range for that entry
// must give the same file as Sample(archive).
ResourceBundle Sample(const std::string& archive) {
  ResourceBundle bundle;
  bundle.Add(kTypeString, 129, kLanguageJapanese, "\xE3\x82\xAC\xE3\x82\xB8\n!");
  bundle.Add(kTypeBinary, 151, kLanguageJapanese, archive);
  bundle.Add(kTypeBinary, 154, kLanguageJapanese, "<exegadget/>");
  bundle.AddNamed(kTypeSetting, "downloadPageAddress", kLanguageNeutral, "https://x.example/");
  return bundle;
}

// The streaming writer gives the bytes of Serialize, with the archive from
// memory or from the middle of a file, for archives that end inside the
// writer's buffer, fill it exactly, and run over it many times.
TEST(BundleWriterTest, WritesTheBytesOfSerializeWithDataFromMemoryOrAFile) {
  TestFolder folder{"platform"};
  for (size_t size :
       {size_t{0}, size_t{5}, size_t{1024 * 1024 - 40}, size_t{3 * 1024 * 1024 + 17}}) {
    SCOPED_TRACE(size);
    const std::string archive = test::VaryingBytes(size, 7);
    const ResourceBundle whole = Sample(archive);
    const std::string expected = whole.Serialize("program");
    // Serialize gives an empty string when it fails, and "program" alone is 7 bytes, so the
    // comparison below cannot pass on an empty or bare result.
    ASSERT_GT(expected.size(), 7u);

    // "before" puts the archive at offset 6, and "after" would show up in the output if the copy
    // ran past the range.
    WriteBytes(folder.path() / "source", "before" + archive + "after");
    File source;
    ASSERT_TRUE(source.OpenRead(ProgramPath((folder.path() / "source").string())));
    WriteBytes(folder.path() / "stub", "the program");
    File stub;
    ASSERT_TRUE(stub.OpenRead(ProgramPath((folder.path() / "stub").string())));
    // Skips "the " and takes 7 bytes, which gives the "program" passed to Serialize above.
    const FileRange program{&stub, 4, 7};
    ResourceBundle placeholder = Sample("");
    // The pointer tells WriteBundle which entry takes its data from the file; it points into
    // placeholder, which must therefore outlive the call.
    const BundleEntry* entry = placeholder.Find(kTypeBinary, 151, kLanguageJapanese);
    for (bool fromFile : {false, true}) {
      File out;
      ASSERT_TRUE(out.OpenCreate(ProgramPath((folder.path() / "out").string())));
      std::string error;
      if (fromFile) {
        ASSERT_TRUE(
            WriteBundle(program, placeholder, {{entry, FileRange{&source, 6, size}}}, out, &error))
            << error;
      } else {
        ASSERT_TRUE(WriteBundle(program, whole, {}, out, &error)) << error;
      }
      out.Close();
      EXPECT_TRUE(ReadBytes(folder.path() / "out") == expected) << "from file: " << fromFile;
    }
  }
}

// A file that shrank after its size was taken is refused, never copied short.
TEST(BundleWriterTest, AFileShorterThanItsRangeIsRefused) {
  TestFolder folder{"platform"};
  WriteBytes(folder.path() / "source", "short");
  File source;
  ASSERT_TRUE(source.OpenRead(ProgramPath((folder.path() / "source").string())));
  ResourceBundle bundle = Sample("");
  File out;
  ASSERT_TRUE(out.OpenCreate(ProgramPath((folder.path() / "out").string())));
  std::string error;
  // The program's range fits the 5 bytes of "short"; only the resource's range, 6 bytes, asks for
  // one too many.
  EXPECT_FALSE(WriteBundle(
      FileRange{&source, 0, 5}, bundle,
      {{bundle.Find(kTypeBinary, 151, kLanguageJapanese), FileRange{&source, 0, 6}}}, out, &error));
  EXPECT_NE(error.find("changed while it was read"), std::string::npos) << error;
  // The program is copied through the same check.
  error.clear();
  EXPECT_FALSE(WriteBundle(FileRange{&source, 0, 6}, bundle, {}, out, &error));
  EXPECT_NE(error.find("changed while it was read"), std::string::npos) << error;
}

TEST(BundleWriterTest, OverlongFieldsAreRefused) {
  TestFolder folder{"platform"};
  ResourceBundle bundle;
  bundle.AddNamed(kTypeSetting, std::string(256, 'n'), kLanguageNeutral, "x");
  File out;
  ASSERT_TRUE(out.OpenCreate(ProgramPath((folder.path() / "out").string())));
  std::string error;
  // The program's range is empty, so out can stand as its source while it is also the target.
  EXPECT_FALSE(WriteBundle(FileRange{&out, 0, 0}, bundle, {}, out, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace tovik::bundle
