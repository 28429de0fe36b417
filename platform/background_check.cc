#include "platform/background_check.h"

#include <algorithm>

#include "platform/resource_bundle.h"

namespace tovik::platform {

BackgroundCheck::BackgroundCheck(std::function<bool(const std::atomic<bool>& stop)> check)
    : check_(std::move(check)), thread_([this] { passed_ = check_(stop_); }) {}

BackgroundCheck::~BackgroundCheck() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool BackgroundCheck::Passed() {
  std::lock_guard<std::mutex> lock(joining_);
  if (thread_.joinable()) thread_.join();
  return passed_;
}

bool Crc32Unless(const std::atomic<bool>& stop, const void* data, size_t size, uint32_t* crc) {
  constexpr size_t kPiece = 1024 * 1024;
  const auto* p = static_cast<const char*>(data);
  uint32_t sum = *crc;
  while (size > 0) {
    if (stop) return false;
    size_t n = std::min(size, kPiece);
    sum = Crc32(p, n, sum);
    p += n;
    size -= n;
  }
  *crc = sum;
  return true;
}

}  // namespace tovik::platform
