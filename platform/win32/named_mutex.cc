#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

// A Windows mutex: the system frees it when its holder ends, and the next
// wait then reports it abandoned.
class Win32Mutex : public NamedMutex {
 public:
  Win32Mutex(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~Win32Mutex() override {
    Release();
    CloseHandle(handle_);
  }

  WaitResult Wait(int milliseconds) override {
    // A mutex is taken once: a second wait of its owner would only count up
    // what one Release gives back.
    if (owned_) return WaitResult::Signalled;
    DWORD result = WaitForSingleObject(
        handle_, milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    switch (result) {
      case WAIT_OBJECT_0:
        owned_ = true;
        return WaitResult::Signalled;
      case WAIT_ABANDONED:
        owned_ = true;
        return WaitResult::Abandoned;
      case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
      default:
        return WaitResult::Failed;
    }
  }

  void Release() override {
    if (!owned_) return;
    ReleaseMutex(handle_);
    owned_ = false;
  }

 private:
  HANDLE handle_;
  bool owned_;
};

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* alreadyExisted) {
  if (alreadyExisted != nullptr) *alreadyExisted = false;
  HANDLE handle = CreateMutexW(nullptr, TRUE, win32::Wide(name).c_str());
  if (handle == nullptr) return nullptr;
  // When the mutex existed, the request for ownership was not granted.
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (alreadyExisted != nullptr) *alreadyExisted = existed;
  return std::make_unique<Win32Mutex>(handle, !existed);
}

}  // namespace tovik::platform
