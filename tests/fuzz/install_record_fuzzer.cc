// A record of an installation read from arbitrary bytes, as one found in a
// host folder may be anything: a clear yes or no, and a record taken is one
// that its own writer gives back byte for byte, every name one that an
// extraction could have made below the add-on's folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "package/install_record.h"
#include "package/pack_names.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tovik::InstallRecord record;
  std::string why;
  if (!tovik::ReadInstallRecord(text, &record, &why)) {
    FUZZ_CHECK(!why.empty(), "a refusal without a reason");
    return 0;
  }
  std::unordered_set<std::string> keys;
  for (const tovik::RecordedFile& file : record.files) {
    FUZZ_CHECK(tovik::NameCanBeCreated(file.name), "a file name taken that leaves the folder: "
                                                       << tovik::fuzz::Printable(file.name));
    FUZZ_CHECK(keys.insert(tovik::NameKey(file.name)).second,
               "a file named twice: " << tovik::fuzz::Printable(file.name));
  }
  for (const std::string& folder : record.folders) {
    FUZZ_CHECK(tovik::NameCanBeCreated(folder, nullptr, true),
               "a folder name taken that leaves the folder: " << tovik::fuzz::Printable(folder));
  }
  // What the writer makes of the record, the reader takes as the same record.
  const std::string written = tovik::WriteInstallRecord(record);
  tovik::InstallRecord again;
  FUZZ_CHECK(tovik::ReadInstallRecord(written, &again, &why),
             "the writer's own bytes refused: " << why);
  FUZZ_CHECK(tovik::WriteInstallRecord(again) == written, "the record changed on a round trip");
  return 0;
}
