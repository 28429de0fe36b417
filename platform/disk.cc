/*
 * Passes each disk call of the installation's writers straight to the file layer, and gives
 * substitute disks a way to refuse one. The RealDisk methods hold no state and add no checks or
 * retries: results return unchanged, and a FileError thrown below passes through to the caller.
 * The Refuse overloads differ in where they leave the cause, since callers look in a different
 * place for paths, trees and replacements.
 */
#include "platform/disk.h"

#include "platform/replace_file.h"

namespace tovik::platform {

bool Disk::Refuse(FileProblem problem) {
  SetLastFileProblem(problem);
  return false;
}

// Only the tree's own problem is set; LastFileProblem() keeps whatever it held before.
bool Disk::Refuse(FolderTree& tree, FileProblem problem) {
  tree.problem_ = problem;
  return false;
}

// The problem is set first, so that it already stands while Fail runs; the result is Fail's own.
bool Disk::Refuse(FileReplacement& replacement, FileProblem problem, const std::string& cause) {
  SetLastFileProblem(problem);
  return replacement.Fail(cause);
}

bool RealDisk::OpenRead(File& file, const std::string& path) { return file.OpenRead(path); }
bool RealDisk::OpenCreateNew(File& file, const std::string& path) {
  return file.OpenCreateNew(path);
}
// The platform:: prefix is needed here and in the path calls below: without it the name would find
// this member, which would call itself without end.
bool RealDisk::GetItemInfo(const std::string& path, ItemInfo* info) {
  return platform::GetItemInfo(path, info);
}
bool RealDisk::CreateFolder(const std::string& path) { return platform::CreateFolder(path); }
bool RealDisk::RemoveEmptyFolder(const std::string& path) {
  return platform::RemoveEmptyFolder(path);
}
bool RealDisk::RemoveFile(const std::string& path) { return platform::RemoveFile(path); }
bool RealDisk::LinkFile(const std::string& from, const std::string& to) {
  return platform::LinkFile(from, to);
}
bool RealDisk::RenameFile(const std::string& from, const std::string& to) {
  return platform::RenameFile(from, to);
}

size_t RealDisk::Read(File& file, void* buffer, size_t count) { return file.Read(buffer, count); }
void RealDisk::Write(File& file, const void* data, size_t count) { file.Write(data, count); }
void RealDisk::Flush(File& file) { file.Flush(); }
void RealDisk::StartFlush(File& file) { file.StartFlush(); }
// The call is made on the receiving file, with the source as argument; swapping the two would
// reverse the copy.
uint64_t RealDisk::Copy(File& out, File& in, uint64_t offset, uint64_t count, uint32_t* crc) {
  return out.CopyFrom(in, offset, count, crc);
}
void RealDisk::Close(File& file) { file.Close(); }

bool RealDisk::OpenTree(FolderTree& tree, const std::string& root) { return tree.Open(root); }
bool RealDisk::Look(FolderTree& tree, std::string_view name, FolderTree::Kind* kind) {
  return tree.Look(name, kind);
}
bool RealDisk::OpenAsIs(FolderTree& tree, std::string_view name, File& file,
                        FolderTree::Standing* standing) {
  return tree.OpenAsIs(name, file, standing);
}
bool RealDisk::MakeFolder(FolderTree& tree, std::string_view name) { return tree.MakeFolder(name); }
bool RealDisk::CreateNewFile(FolderTree& tree, std::string_view name, File& file) {
  return tree.CreateNewFile(name, file);
}
bool RealDisk::Rename(FolderTree& tree, std::string_view from, std::string_view to, bool replace) {
  return tree.Rename(from, to, replace);
}
bool RealDisk::RemoveFile(FolderTree& tree, std::string_view name) { return tree.RemoveFile(name); }
bool RealDisk::RemoveFolder(FolderTree& tree, std::string_view name) {
  return tree.RemoveFolder(name);
}
bool RealDisk::GiveAttributesOf(FolderTree& tree, std::string_view name, File& file) {
  return tree.GiveAttributesOf(name, file);
}
bool RealDisk::MakeDurable(FolderTree& tree) { return tree.MakeDurable(); }

bool RealDisk::CheckReplaceable(const std::string& path) {
  return platform::CheckReplaceable(path);
}

// Begin comes first, then the content through Write, and Commit last.
bool RealDisk::BeginReplacement(FileReplacement& replacement) { return replacement.Begin(); }
bool RealDisk::CommitReplacement(FileReplacement& replacement) { return replacement.Commit(); }

}  // namespace tovik::platform
