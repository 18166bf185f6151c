// dos.h served by the installed machine.
#include "platform/dos.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/machine.h"
#include "system/local_time.h"

namespace dos {

using glimmora::platform::current;

void outp(std::uint16_t port, std::uint8_t value) {
  current().outp(port, value);
}

void outpw(std::uint16_t port, std::uint16_t value) {
  auto& m = current();
  m.outp(port, static_cast<std::uint8_t>(value & 0xFF));
  m.outp(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t inp(std::uint16_t port) {
  return current().inp(port);
}

void VideoByte::operator=(std::uint8_t value) const {
  current().write_memory(address_, value);
}

void fmemset(VideoPointer destination, std::uint8_t value, std::uint16_t count) {
  current().fill_memory(destination.offset(), value, count);
}

void int10_set_mode(std::uint8_t mode) {
  current().set_mode(mode);
}

bool kbhit() {
  return current().kbhit();
}
int getch() {
  return current().getch();
}
int ungetch(int ch) {
  current().keyboard().unread(static_cast<std::uint8_t>(ch));
  return ch & 0xFF;
}

void delay(std::uint16_t milliseconds) {
  current().delay(milliseconds);
}

std::int64_t time() {
  auto& m = current();
  if (m.fixed_time) return *m.fixed_time;
  return static_cast<std::int64_t>(std::time(nullptr));
}

Date getdate() {
  auto& m = current();
  if (m.fixed_date) return *m.fixed_date;
  const std::time_t now = std::time(nullptr);
  const std::tm local = glimmora::system::local_time(now);
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

void srand(std::uint32_t seed) {
  current().rng().seed(seed);
}
int rand() {
  return current().rng().next();
}

namespace {
// Formats into a fixed buffer; the program's texts are short lines.
template <typename Sink>
int vformat(Sink sink, const char* format, std::va_list args) {
  char buffer[1024];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return n;
  const auto len =
      static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1;
  sink(std::string_view(buffer, len));
  return n;
}
}  // namespace

int printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = vformat([](std::string_view s) { current().console().write_stdout(s); }, format, args);
  va_end(args);
  return n;
}

int cprintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = vformat([](std::string_view s) { current().console().write_console(s); }, format, args);
  va_end(args);
  return n;
}

void textcolor(int colour) {
  current().console().set_colour(colour);
}

void probe(Probe event, std::int32_t a, std::int32_t b) {
  current().probe(event, a, b);
}

}  // namespace dos
