// A wake-up call from one thread to another that sleeps waiting on files (a display server's
// connection, say). Calls made before the sleeper looks are not lost, and any number of them wake it
// once.
#pragma once

#include <cstdint>

namespace glimmora::system {

class Wakeup {
 public:
  Wakeup() = default;
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Makes the wake-up; false when the system gives none (then call and wait do nothing).
  bool open();
  // Gives it back; call once no thread calls or waits any more.
  void close();
  bool is_open() const { return handle_ >= 0; }

  // From any thread: wakes the sleeper, or its next wait.
  void call();
  // Sleeps until called, until `other` (a file descriptor; -1 for none) has something to read or until
  // `timeout_ms` have passed (-1: no limit); then takes the calls made so far. False when the time ran
  // out (or there is no wake-up). Windows has no descriptors to wait on: there `other` must be -1.
  bool wait(int other = -1, int timeout_ms = -1);
  // Takes the calls made so far without sleeping.
  void clear();

 private:
  // An eventfd on Linux, an event's HANDLE on Windows; -1 when there is none.
  std::intptr_t handle_ = -1;
};

}  // namespace glimmora::system
