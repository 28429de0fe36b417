#include "platform/win32/flushes.h"

#include <windows.h>
#include <winternl.h>

namespace tovik::platform::win32 {
namespace {

// Writes the file's data and its entries (its size among them), but leaves
// the device's cache as it is. Its sibling FLUSH_FLAGS_FILE_DATA_ONLY writes
// the data alone, and data without the size that makes it the file's is no
// durable file.
constexpr ULONG kFlushNoSync = 0x00000002;

using FlushBuffersFileEx = NTSTATUS(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PIO_STATUS_BLOCK);
using NtStatusToDosError = ULONG(WINAPI*)(NTSTATUS);

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's calls. NtFlushBuffersFileEx came with Windows 8 (Wine 8 has
// none), so it is looked up rather than linked: the program still starts on
// Windows 7, where every file is flushed fully.
class SystemFlushCalls final : public FlushCalls {
 public:
  SystemFlushCalls() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return;
    flushEx_ = reinterpret_cast<FlushBuffersFileEx>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtFlushBuffersFileEx")));
    toDosError_ = reinterpret_cast<NtStatusToDosError>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
  }

  bool CanWriteOut() override { return flushEx_ != nullptr && toDosError_ != nullptr; }
  bool WriteOut(intptr_t file) override {
    IO_STATUS_BLOCK status{};
    NTSTATUS result = flushEx_(H(file), kFlushNoSync, nullptr, 0, &status);
    if (result >= 0) return true;
    SetLastError(toDosError_(result));
    return false;
  }
  bool FullFlush(intptr_t file) override { return FlushFileBuffers(H(file)) != 0; }
  bool VolumeOf(intptr_t file, uint64_t* volume) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(H(file), &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    return true;
  }
  intptr_t Keep(intptr_t file) override {
    HANDLE kept = nullptr;
    HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, H(file), self, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) return -1;
    return reinterpret_cast<intptr_t>(kept);
  }
  void LetGo(intptr_t kept) override { CloseHandle(H(kept)); }

 private:
  FlushBuffersFileEx flushEx_ = nullptr;
  NtStatusToDosError toDosError_ = nullptr;
};

}  // namespace

FlushBatch& Flushes() {
  // Never destroyed: a file still held at the process's end is closed by the
  // system, and no static's destructor runs after this one wants it.
  static auto* calls = new SystemFlushCalls;
  static auto* batch = new FlushBatch(*calls);
  return *batch;
}

}  // namespace tovik::platform::win32
