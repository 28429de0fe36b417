#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

// A second process for the tests: this program started again with
// TOVIK_MUTEX_CHILD=<name> takes the mutex, signals the event "<name>-held",
// waits for "<name>-go", then releases it and ends ("release"), or ends
// holding it ("abandon"), as TOVIK_MUTEX_END says. It runs before main, so
// that no test of the copy runs.
int RunAsChildIfAsked() {
  char name[256] = {};
  char end[32] = {};
  if (GetEnvironmentVariableA("TOVIK_MUTEX_CHILD", name, sizeof name) == 0) return 0;
  GetEnvironmentVariableA("TOVIK_MUTEX_END", end, sizeof end);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + "-held").c_str());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + "-go").c_str());
  SetEvent(held);
  WaitForSingleObject(go, 60000);
  if (std::string(end) == "release") ReleaseMutex(mutex);
  ExitProcess(0);
}
const int childMode = RunAsChildIfAsked();

class NamedMutexWin32Test : public ::testing::Test {
 protected:
  // Starts the child on a mutex of this test's own and waits until it holds it.
  void StartChild(const char* end) {
    name_ = "tovik-test-" + std::to_string(GetCurrentProcessId()) + "-" + end;
    held_ = CreateEventA(nullptr, TRUE, FALSE, (name_ + "-held").c_str());
    go_ = CreateEventA(nullptr, TRUE, FALSE, (name_ + "-go").c_str());
    SetEnvironmentVariableA("TOVIK_MUTEX_CHILD", name_.c_str());
    SetEnvironmentVariableA("TOVIK_MUTEX_END", end);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    child_ = test::Start(self);
    SetEnvironmentVariableA("TOVIK_MUTEX_CHILD", nullptr);
    SetEnvironmentVariableA("TOVIK_MUTEX_END", nullptr);
    ASSERT_NE(child_, nullptr);
    ASSERT_EQ(WaitForSingleObject(held_, 30000), WAIT_OBJECT_0);
  }
  void TearDown() override {
    if (go_ != nullptr) SetEvent(go_);
    if (child_ != nullptr) {
      WaitForSingleObject(child_, 30000);
      CloseHandle(child_);
    }
    if (held_ != nullptr) CloseHandle(held_);
    if (go_ != nullptr) CloseHandle(go_);
  }

  std::string name_;
  HANDLE child_ = nullptr;
  HANDLE held_ = nullptr;
  HANDLE go_ = nullptr;
};

TEST_F(NamedMutexWin32Test, SecondProcessSeesItHeldAndGetsItOnRelease) {
  StartChild("release");
  bool existed = false;
  auto mutex = CreateNamedMutex(name_, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);
  EXPECT_EQ(mutex->Wait(0), WaitResult::TimedOut);
  SetEvent(go_);
  EXPECT_EQ(mutex->Wait(30000), WaitResult::Signalled);
  EXPECT_EQ(mutex->Wait(0), WaitResult::Signalled);  // already ours
  mutex->Release();
}

TEST_F(NamedMutexWin32Test, HolderThatEndsLeavesItAbandoned) {
  StartChild("abandon");
  bool existed = false;
  auto mutex = CreateNamedMutex(name_, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);
  SetEvent(go_);
  EXPECT_EQ(mutex->Wait(30000), WaitResult::Abandoned);
}

TEST(NamedMutexWin32, NewMutexIsOwnedAndGivenUpByItsHolder) {
  const std::string name = "tovik-test-own-" + std::to_string(GetCurrentProcessId());
  bool existed = true;
  auto mutex = CreateNamedMutex(name, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(mutex->Wait(0), WaitResult::Signalled);
  mutex.reset();
  // Released and closed: the name is free again.
  mutex = CreateNamedMutex(name, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(existed);
  // A name the system refuses gives no mutex.
  EXPECT_EQ(CreateNamedMutex("Nonexistent\\namespace", &existed), nullptr);
}

}  // namespace
}  // namespace tovik::platform
