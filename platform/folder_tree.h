// Items below one folder, reached without ever following a link: every
// folder on the way is opened relative to the one above it (on Windows: opened
// without following a reparse point, checked, and held open so that it cannot
// be swapped for one), so a link placed anywhere below the root (by an
// earlier add-on, or by someone who wants the installer to write elsewhere)
// stops the walk instead of leading outside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace tovik::platform {

class FolderTree {
  friend class Disk;

 public:
  enum class Kind { Missing, File, Folder, Link, Other };

  FolderTree() = default;
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // Opens the folder root (a program path; links on the way to it are the
  // user's own choice and are followed). False when it is no folder.
  [[nodiscard]] bool Open(const std::string& root);
  const std::string& root() const { return root_; }

  // Names are relative program paths (local code page, backslashes) below
  // the root; empty and "." components are skipped, ".." is refused. Each
  // operation returns false on failure and leaves the reason in problem().

  // What lies at name, not following a link there. False when the folder that
  // would hold it cannot be reached (missing, not a folder, a link).
  [[nodiscard]] bool Look(std::string_view name, Kind* kind);
  // Who may have made or changed an item, as its own handle tells.
  struct Standing {
    Kind kind = Kind::Missing;
    bool ownedByUser = false;    // its owner is the user this process runs as
    bool othersMayWrite = true;  // someone else may change it
    uint32_t names = 0;          // its names in the file system (hard links)
    uint64_t size = 0;
  };
  // Looks at the item at name as it is, never through a link, and opens it
  // for reading on file when it is a regular file; only then are the fields
  // after kind known. Nothing else is opened, so that neither a device nor a
  // FIFO is woken. False when the item cannot be looked at.
  [[nodiscard]] bool OpenAsIs(std::string_view name, File& file, Standing* standing);
  // Creates one folder; its parent must exist.
  [[nodiscard]] bool MakeFolder(std::string_view name);
  // Creates a new regular file for writing on file; false when anything
  // exists at name, a link included.
  [[nodiscard]] bool CreateNewFile(std::string_view name, File& file);
  // Gives the item at from the name to (both below the root). Without
  // replace, fails when something exists at to. A file's read-only attribute
  // (Windows) or mode (Linux) does not stop the rename of it or over it.
  [[nodiscard]] bool Rename(std::string_view from, std::string_view to, bool replace);
  // Removes a file (or a link itself, never what it names), whatever its
  // read-only attribute (Windows) or mode (Linux) says.
  [[nodiscard]] bool RemoveFile(std::string_view name);
  // Removes an empty folder.
  [[nodiscard]] bool RemoveFolder(std::string_view name);
  // Gives file, open for writing and about to take the place of the file at
  // name, what the user set on that file: on Windows its read-only, hidden
  // and system attributes; on Linux its permission bits (never set-id bits).
  // A removal or a rename over a file is stopped by neither (see RemoveFile
  // and Rename), so the new file is as replaceable as the old one was.
  [[nodiscard]] bool GiveAttributesOf(std::string_view name, File& file);
  // Makes everything written below the root so far durable: the data of
  // files after StartFlush, and every folder's entries. On Linux one sync of
  // the root's file system, which costs one wait instead of one per file; on
  // Windows the flush of the files that wait in the process's batch (see
  // FlushBatch), whose last full flush also writes the file system's log of
  // the folders' entries and empties the device's cache. On Windows the
  // batch's files are flushed and let go of at the latest when the tree goes.
  [[nodiscard]] bool MakeDurable();

  // The program path of name below the root.
  std::string PathOf(std::string_view name) const;
  [[nodiscard]] FileProblem problem() const { return problem_; }

 private:
  // Opens the folder that holds name; leaf receives what the platform's
  // calls take to name the item there (on Linux the last component in native
  // form, relative to the handle; on Windows the item's whole native path).
  // Returns the root's or the cached handle (never to be closed by the
  // caller), or -1.
  intptr_t OpenParent(std::string_view name, std::string* leaf);
  bool Fail();

  std::string root_;
  intptr_t rootHandle_ = -1;
  // The folder of the last name, kept open: entries of one folder follow each other.
  std::string cachedFolder_;
  intptr_t cachedHandle_ = -1;
  // Where a folder cannot be opened relative to another (Windows), every
  // folder on the way to the cached one, held open so that none of them can
  // be renamed or replaced by a link while it is in use; the last is
  // cachedHandle_.
  std::vector<intptr_t> heldFolders_;
  FileProblem problem_ = FileProblem::Other;
};

}  // namespace tovik::platform
