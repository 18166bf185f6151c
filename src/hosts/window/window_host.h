// The window as a host of the virtual PC: shows the window when the program opens its display,
// hands over the screen at every vertical retrace when it has changed, and brings the window's keys
// to the keyboard when the program looks for them.
#pragma once

#include <array>
#include <cstdint>

#include "hosts/window/display.h"
#include "platform/machine.h"

namespace glimmora::hosts::window {

class WindowHost final : public platform::Host {
 public:
  explicit WindowHost(Display& display) : display_(display) {}

  void mode_set(platform::Machine& machine, platform::DisplayMode mode) override;
  void retrace(platform::Machine& machine, std::uint64_t refresh) override;
  void poll_keys(platform::Machine& machine) override;

  // Pictures handed to the display so far.
  std::uint64_t published() const { return published_; }

 private:
  Display& display_;
  bool open_ = false;
  bool have_ = false;  // something was handed over since the display opened
  std::uint64_t memory_version_ = 0;
  std::uint64_t start_version_ = 0;
  std::uint64_t palette_version_ = 0;
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> scratch_{};
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> pixels_{};
  std::array<platform::Rgb6, 256> dac_{};
  std::uint64_t published_ = 0;
};

}  // namespace glimmora::hosts::window
