// A disk for tests that forwards every call to the real one, counts the
// calls, and fails one chosen call as the disk itself would: with false and
// the chosen problem where the call reports by its result, with a FileError
// where it throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk.h"
#include "platform/replace_file.h"

namespace tovik::test {

class FailingDisk final : public platform::Disk {
 public:
  // Fails the call numbered failAt, counting from 1; 0 fails none.
  explicit FailingDisk(int failAt = 0,
                       platform::FileProblem problem = platform::FileProblem::IoError)
      : failAt_(failAt), problem_(problem) {}
  // Fails the call named name (as names() gives it) whose turn among the
  // calls of that name is occurrence, counting from 1; with andLater, every
  // later call of that name as well (a cause that stays).
  FailingDisk(std::string name, int occurrence,
              platform::FileProblem problem = platform::FileProblem::IoError, bool andLater = false)
      : failAt_(0),
        failName_(std::move(name)),
        occurrence_(occurrence),
        andLater_(andLater),
        problem_(problem) {}

  // How many calls were made, and the name of each in order.
  int calls() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& names() const { return names_; }
  // The number of the (first) call that was failed; 0 while none was.
  int failed() const { return failed_; }
  // Told of every call, by name, before it is made.
  std::function<void(const std::string& call)> onCall;
  // "call N (Name)" for an assertion's message.
  std::string Describe(int n) const {
    std::string name = n >= 1 && n <= calls() ? names_[static_cast<size_t>(n) - 1] : "none";
    return "call " + std::to_string(n) + " (" + name + ")";
  }

  bool OpenRead(platform::File& file, const std::string& path) override {
    return Fails("OpenRead") ? Refuse(problem_) : real_.OpenRead(file, path);
  }
  bool OpenCreateNew(platform::File& file, const std::string& path) override {
    return Fails("OpenCreateNew") ? Refuse(problem_) : real_.OpenCreateNew(file, path);
  }
  bool GetItemInfo(const std::string& path, platform::ItemInfo* info) override {
    return Fails("GetItemInfo") ? Refuse(problem_) : real_.GetItemInfo(path, info);
  }
  bool CreateFolder(const std::string& path) override {
    return Fails("CreateFolder") ? Refuse(problem_) : real_.CreateFolder(path);
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    return Fails("RemoveEmptyFolder") ? Refuse(problem_) : real_.RemoveEmptyFolder(path);
  }
  bool RemoveFile(const std::string& path) override {
    return Fails("RemoveFile") ? Refuse(problem_) : real_.RemoveFile(path);
  }
  bool LinkFile(const std::string& from, const std::string& to) override {
    return Fails("LinkFile") ? Refuse(problem_) : real_.LinkFile(from, to);
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return Fails("RenameFile") ? Refuse(problem_) : real_.RenameFile(from, to);
  }

  size_t Read(platform::File& file, void* buffer, size_t count) override {
    if (Fails("Read")) Throw(file);
    return real_.Read(file, buffer, count);
  }
  void Write(platform::File& file, const void* data, size_t count) override {
    if (Fails("Write")) Throw(file);
    real_.Write(file, data, count);
  }
  void Flush(platform::File& file) override {
    if (Fails("Flush")) Throw(file);
    real_.Flush(file);
  }
  void StartFlush(platform::File& file) override {
    if (Fails("StartFlush")) Throw(file);
    real_.StartFlush(file);
  }
  uint64_t Copy(platform::File& out, platform::File& in, uint64_t offset, uint64_t count,
                uint32_t* crc) override {
    if (Fails("Copy")) Throw(out);
    return real_.Copy(out, in, offset, count, crc);
  }
  void Close(platform::File& file) override {
    if (!Fails("Close")) return real_.Close(file);
    // A close that fails has closed all the same.
    try {
      real_.Close(file);
    } catch (const platform::FileError&) {
    }
    Throw(file);
  }

  bool OpenTree(platform::FolderTree& tree, const std::string& root) override {
    return Fails("OpenTree") ? Refuse(tree, problem_) : real_.OpenTree(tree, root);
  }
  bool Look(platform::FolderTree& tree, std::string_view name,
            platform::FolderTree::Kind* kind) override {
    return Fails("Look") ? Refuse(tree, problem_) : real_.Look(tree, name, kind);
  }
  bool OpenAsIs(platform::FolderTree& tree, std::string_view name, platform::File& file,
                platform::FolderTree::Standing* standing) override {
    return Fails("OpenAsIs") ? Refuse(tree, problem_) : real_.OpenAsIs(tree, name, file, standing);
  }
  bool MakeFolder(platform::FolderTree& tree, std::string_view name) override {
    return Fails("MakeFolder") ? Refuse(tree, problem_) : real_.MakeFolder(tree, name);
  }
  bool CreateNewFile(platform::FolderTree& tree, std::string_view name,
                     platform::File& file) override {
    return Fails("CreateNewFile") ? Refuse(tree, problem_) : real_.CreateNewFile(tree, name, file);
  }
  bool Rename(platform::FolderTree& tree, std::string_view from, std::string_view to,
              bool replace) override {
    return Fails("Rename") ? Refuse(tree, problem_) : real_.Rename(tree, from, to, replace);
  }
  bool RemoveFile(platform::FolderTree& tree, std::string_view name) override {
    return Fails("RemoveFile") ? Refuse(tree, problem_) : real_.RemoveFile(tree, name);
  }
  bool RemoveFolder(platform::FolderTree& tree, std::string_view name) override {
    return Fails("RemoveFolder") ? Refuse(tree, problem_) : real_.RemoveFolder(tree, name);
  }
  bool GiveAttributesOf(platform::FolderTree& tree, std::string_view name,
                        platform::File& file) override {
    return Fails("GiveAttributesOf") ? Refuse(tree, problem_)
                                     : real_.GiveAttributesOf(tree, name, file);
  }
  bool MakeDurable(platform::FolderTree& tree) override {
    return Fails("MakeDurable") ? Refuse(tree, problem_) : real_.MakeDurable(tree);
  }

  bool CheckReplaceable(const std::string& path) override {
    return Fails("CheckReplaceable") ? Refuse(problem_) : real_.CheckReplaceable(path);
  }
  bool BeginReplacement(platform::FileReplacement& replacement) override {
    return Fails("BeginReplacement") ? Refuse(replacement, problem_, "cannot be created")
                                     : real_.BeginReplacement(replacement);
  }
  bool CommitReplacement(platform::FileReplacement& replacement) override {
    // A commit's first step is the flush of the new file.
    return Fails("CommitReplacement") ? Refuse(replacement, problem_, "flush failed")
                                      : real_.CommitReplacement(replacement);
  }

 private:
  bool Fails(const char* call) {
    names_.emplace_back(call);
    if (onCall) onCall(names_.back());
    bool fails = false;
    if (failName_.empty()) {
      fails = calls() == failAt_;
    } else if (failName_ == call) {
      ++seenOfName_;
      fails = seenOfName_ == occurrence_ || (andLater_ && seenOfName_ > occurrence_);
    }
    if (fails && failed_ == 0) failed_ = calls();
    return fails;
  }
  [[noreturn]] void Throw(const platform::File& file) const {
    throw platform::FileError(file.path(), "the disk failed (" + names_.back() + ")", problem_);
  }

  platform::RealDisk real_;
  int failAt_;
  std::string failName_;
  int occurrence_ = 0;
  bool andLater_ = false;
  int seenOfName_ = 0;
  platform::FileProblem problem_;
  int failed_ = 0;
  std::vector<std::string> names_;
};

}  // namespace tovik::test
