// The calls that the writers of an installation make to the disk: the
// extraction, the journal and the list's replacement. Each caller is handed
// one Disk; the program's is RealDisk, and a test can hand in one that fails
// any call it chooses, to see that every way out leaves things as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/folder_tree.h"

namespace tovik::platform {

class FileReplacement;

// The calls keep the file layer's error shapes: a call that did nothing
// returns false, with the cause in LastFileProblem() (paths), in the tree's
// problem() (below a FolderTree) or in the replacement's problem(); an I/O
// failure of an open file throws FileError.
class Disk {
 public:
  virtual ~Disk() = default;

  // Items at program paths (see file.h).
  [[nodiscard]] virtual bool OpenRead(File& file, const std::string& path) = 0;
  [[nodiscard]] virtual bool OpenCreateNew(File& file, const std::string& path) = 0;
  [[nodiscard]] virtual bool GetItemInfo(const std::string& path, ItemInfo* info) = 0;
  [[nodiscard]] virtual bool CreateFolder(const std::string& path) = 0;
  [[nodiscard]] virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  [[nodiscard]] virtual bool RemoveFile(const std::string& path) = 0;
  [[nodiscard]] virtual bool LinkFile(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual bool RenameFile(const std::string& from, const std::string& to) = 0;

  // An open file (see File).
  virtual size_t Read(File& file, void* buffer, size_t count) = 0;
  virtual void Write(File& file, const void* data, size_t count) = 0;
  virtual void Flush(File& file) = 0;
  virtual void StartFlush(File& file) = 0;
  // With crc given, the copied bytes' CRC-32 (see File::CopyFrom).
  virtual uint64_t Copy(File& out, File& in, uint64_t offset, uint64_t count, uint32_t* crc) = 0;
  virtual void Close(File& file) = 0;

  // Items below a FolderTree (see there).
  [[nodiscard]] virtual bool OpenTree(FolderTree& tree, const std::string& root) = 0;
  [[nodiscard]] virtual bool Look(FolderTree& tree, std::string_view name,
                                  FolderTree::Kind* kind) = 0;
  [[nodiscard]] virtual bool OpenAsIs(FolderTree& tree, std::string_view name, File& file,
                                      FolderTree::Standing* standing) = 0;
  [[nodiscard]] virtual bool MakeFolder(FolderTree& tree, std::string_view name) = 0;
  [[nodiscard]] virtual bool CreateNewFile(FolderTree& tree, std::string_view name, File& file) = 0;
  [[nodiscard]] virtual bool Rename(FolderTree& tree, std::string_view from, std::string_view to,
                                    bool replace) = 0;
  [[nodiscard]] virtual bool RemoveFile(FolderTree& tree, std::string_view name) = 0;
  [[nodiscard]] virtual bool RemoveFolder(FolderTree& tree, std::string_view name) = 0;
  [[nodiscard]] virtual bool GiveAttributesOf(FolderTree& tree, std::string_view name,
                                              File& file) = 0;
  [[nodiscard]] virtual bool MakeDurable(FolderTree& tree) = 0;

  // Whether a FileReplacement of the file at path could replace it now (see
  // CheckReplaceable), and the two steps of one (see FileReplacement); its
  // file is written through Write in between.
  [[nodiscard]] virtual bool CheckReplaceable(const std::string& path) = 0;
  [[nodiscard]] virtual bool BeginReplacement(FileReplacement& replacement) = 0;
  [[nodiscard]] virtual bool CommitReplacement(FileReplacement& replacement) = 0;

 protected:
  // For a disk that refuses a call itself: leaves problem where the caller
  // looks for the cause, as the refused call would, and returns false. The
  // replacement loses its new file, as it does after any failure.
  [[nodiscard]] static bool Refuse(FileProblem problem);
  [[nodiscard]] static bool Refuse(FolderTree& tree, FileProblem problem);
  [[nodiscard]] static bool Refuse(FileReplacement& replacement, FileProblem problem,
                                   const std::string& cause);
};

// The disk itself: every call goes to the file layer as it stands.
class RealDisk final : public Disk {
 public:
  [[nodiscard]] bool OpenRead(File& file, const std::string& path) override;
  [[nodiscard]] bool OpenCreateNew(File& file, const std::string& path) override;
  [[nodiscard]] bool GetItemInfo(const std::string& path, ItemInfo* info) override;
  [[nodiscard]] bool CreateFolder(const std::string& path) override;
  [[nodiscard]] bool RemoveEmptyFolder(const std::string& path) override;
  [[nodiscard]] bool RemoveFile(const std::string& path) override;
  [[nodiscard]] bool LinkFile(const std::string& from, const std::string& to) override;
  [[nodiscard]] bool RenameFile(const std::string& from, const std::string& to) override;

  size_t Read(File& file, void* buffer, size_t count) override;
  void Write(File& file, const void* data, size_t count) override;
  void Flush(File& file) override;
  void StartFlush(File& file) override;
  uint64_t Copy(File& out, File& in, uint64_t offset, uint64_t count, uint32_t* crc) override;
  void Close(File& file) override;

  [[nodiscard]] bool OpenTree(FolderTree& tree, const std::string& root) override;
  [[nodiscard]] bool Look(FolderTree& tree, std::string_view name, FolderTree::Kind* kind) override;
  [[nodiscard]] bool OpenAsIs(FolderTree& tree, std::string_view name, File& file,
                              FolderTree::Standing* standing) override;
  [[nodiscard]] bool MakeFolder(FolderTree& tree, std::string_view name) override;
  [[nodiscard]] bool CreateNewFile(FolderTree& tree, std::string_view name, File& file) override;
  [[nodiscard]] bool Rename(FolderTree& tree, std::string_view from, std::string_view to,
                            bool replace) override;
  [[nodiscard]] bool RemoveFile(FolderTree& tree, std::string_view name) override;
  [[nodiscard]] bool RemoveFolder(FolderTree& tree, std::string_view name) override;
  [[nodiscard]] bool GiveAttributesOf(FolderTree& tree, std::string_view name, File& file) override;
  [[nodiscard]] bool MakeDurable(FolderTree& tree) override;

  [[nodiscard]] bool CheckReplaceable(const std::string& path) override;
  [[nodiscard]] bool BeginReplacement(FileReplacement& replacement) override;
  [[nodiscard]] bool CommitReplacement(FileReplacement& replacement) override;
};

}  // namespace tovik::platform
