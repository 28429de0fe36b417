// A check that runs on a thread of its own while the program goes on, such as
// the checksum of an installer's contents beside the installation.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tovik::platform {

class BackgroundCheck {
 public:
  // Starts check on a thread of its own. check returns whether it passed; it
  // should look at stop now and then and give up (failed) once it is set.
  explicit BackgroundCheck(std::function<bool(const std::atomic<bool>& stop)> check);
  // Sets stop and waits for the check's end.
  ~BackgroundCheck();
  BackgroundCheck(const BackgroundCheck&) = delete;
  BackgroundCheck& operator=(const BackgroundCheck&) = delete;

  // Waits for the check's end; true when it passed. Asked again, the same.
  [[nodiscard]] bool Passed();

 private:
  std::function<bool(const std::atomic<bool>&)> check_;
  std::atomic<bool> stop_{false};
  bool passed_ = false;  // written by the thread, read after it was joined
  std::mutex joining_;
  std::thread thread_;  // last, so that it starts when the rest is ready
};

}  // namespace tovik::platform
