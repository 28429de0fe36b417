/*
 * Runs the check on a thread started during construction; Passed joins it under a mutex, so
 * several callers may ask and just one joins.
 */
#include "platform/background_check.h"

#include <utility>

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

}  // namespace tovik::platform
