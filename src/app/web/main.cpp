// The program in a browser page: the entry points the page's script calls. The page sets up a run
// from its address, then resumes the program from every animation frame: the program runs until it
// waits for a time the page has not reached yet, and there it hands control back (the wait unwinds
// the program's stack into a buffer, and the next resume winds it back; see the page script).
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/web/page_options.h"
#include "hosts/web/keys.h"
#include "hosts/web/paced_clock.h"
#include "hosts/web/text_screen.h"
#include "hosts/web/trace_log.h"
#include "hosts/web/web_host.h"
#include "picture/layout.h"
#include "run/pause.h"
#include "run/session.h"

namespace glimmora::app::web {
using namespace hosts::web;
using run::Session;
namespace {

// The page takes over: unwinds the program's stack and returns to the page's script (see
// glimmoraSuspend in the page script). When the page resumes the program, this call returns.
EM_JS(void, glimmora_web_suspend, (), { Module["glimmoraSuspend"](); });

// Key tests since the program last gave control to the page.
int g_key_tests = 0;

void suspend() {
  g_key_tests = 0;
  glimmora_web_suspend();
}

// The program runs long without waiting when it draws its first scene, and when it catches up after a
// stalled animation frame; the page keeps painting and taking input meanwhile by taking control at a
// key test once the program has run this long in one go. Nothing of the run changes: its time moves
// only when it waits. A frame tests the keys once between waits, so the time is looked at only after
// a few tests in a row (difference D41).
constexpr double kLongestSliceMs = 12;
constexpr int kKeyTestsBeforeLooking = 4;
double g_slice_start = 0;
bool g_yielded = false;

void yield_if_long() {
  if (++g_key_tests < kKeyTestsBeforeLooking || emscripten_get_now() - g_slice_start < kLongestSliceMs)
    return;
  g_yielded = true;
  suspend();
  g_yielded = false;
}

// One run of the program with everything it needs.
struct Run {
  explicit Run(const app::Options& options) : session(app::run_config(options), clock) {
    session.add_host(trace);
    session.add_host(host);
    // The host shows the program's text on the page's text screen (console_text); no stream takes it.
    session.machine().console().sink = [](std::string_view) {};
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  PacedClock clock{&suspend};
  TextScreen screen;
  TraceLog trace;
  WebHost host{clock, screen};
  Session session;
};

static_assert(sizeof(TextScreen::Cell) == 2, "the page reads the text screen as two bytes a cell");

PageOptions g_page;
app::Options g_options;
std::string g_message;
std::optional<Run> g_run;
int g_exit_status = -1;

// Where the program's stack goes while the page has control: a header of two pointers (where the
// next byte goes, where the room ends) and the room itself.
constexpr std::size_t kAsyncifyRoom = 16384;
alignas(16) std::array<std::uint8_t, kAsyncifyRoom> g_asyncify{};

const char* message_or_null(std::string message) {
  if (message.empty()) return nullptr;
  g_message = std::move(message);
  return g_message.c_str();
}

}  // namespace
}  // namespace glimmora::app::web

using namespace glimmora::app::web;

extern "C" {

// --- Setting up ----------------------------------------------------------------------------------
// One address parameter, its name and value whole (a NUL in them included); returns nullptr, or what
// is wrong with it (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* glimmora_web_param(const char* name, std::size_t name_size,
                                                    const char* value, std::size_t value_size) {
  return message_or_null(g_page.add(std::string_view(name, name_size), std::string_view(value, value_size)));
}

// The run's options from the parameters taken; returns nullptr, or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* glimmora_web_configure() {
  return message_or_null(g_page.options(g_options));
}

// The renderer the address asks for: 0 a 2D canvas, 1 WebGL.
EMSCRIPTEN_KEEPALIVE int glimmora_web_renderer() {
  return g_page.renderer() == Renderer::WebGl ? 1 : 0;
}

// The address's gentle parameter: 1, 0, or -1 when not given.
EMSCRIPTEN_KEEPALIVE int glimmora_web_gentle_asked() {
  const std::optional<bool> gentle = g_page.gentle();
  return gentle ? (*gentle ? 1 : 0) : -1;
}

// Gentle colours on (1) or off (0), for the run prepared last, before it starts or while it runs.
EMSCRIPTEN_KEEPALIVE void glimmora_web_set_gentle(int on) {
  if (g_run) g_run->session.set_gentle(on != 0);
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_gentle() {
  return g_run && g_run->session.gentle() ? 1 : 0;
}

// 0 sharp, 1 smooth, 2 nearest.
EMSCRIPTEN_KEEPALIVE int glimmora_web_scale_mode() {
  switch (g_options.scale_mode) {
    case glimmora::picture::ScaleMode::Sharp:
      return 0;
    case glimmora::picture::ScaleMode::Smooth:
      return 1;
    case glimmora::picture::ScaleMode::Nearest:
      return 2;
  }
  return 0;
}

// A new run, replacing the last one. With `paused`, the program runs to its first picture and the
// clock holds there until the page plays.
EMSCRIPTEN_KEEPALIVE void glimmora_web_prepare(int paused) {
  g_run.reset();
  g_exit_status = -1;
  g_run.emplace(g_options);
  g_run->host.set_key_test_hook(&yield_if_long);
  if (paused) g_run->host.hold_at_first_picture();
}

// --- Running ----------------------------------------------------------------------------------------
// Starts the program, and resumes it after each suspension (with the stack being wound back). Returns
// when the program ends or is suspended (the page tells which).
EMSCRIPTEN_KEEPALIVE void glimmora_web_run() {
  g_exit_status = g_run->session.run();
}
// The exit status of the run that ended last.
EMSCRIPTEN_KEEPALIVE int glimmora_web_exit_status() {
  return g_exit_status;
}
// To be called before each call of glimmora_web_run: a new slice of the page's time begins.
EMSCRIPTEN_KEEPALIVE void glimmora_web_slice() {
  g_slice_start = emscripten_get_now();
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* glimmora_web_asyncify_data() {
  return g_asyncify.data();
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_asyncify_size() {
  return static_cast<int>(g_asyncify.size());
}

// An animation frame of the page at `stamp` milliseconds. Returns 1 when the program would go on if
// resumed now (its wait is over, or it gave control back only to let the page paint).
EMSCRIPTEN_KEEPALIVE int glimmora_web_animation_frame(double stamp) {
  if (!g_run) return 0;
  g_run->clock.animation_frame(stamp);
  return g_yielded || g_run->clock.can_resume() ? 1 : 0;
}
// The time up to the next animation frame is not played (the page was hidden).
EMSCRIPTEN_KEEPALIVE void glimmora_web_forget_last_frame() {
  if (g_run) g_run->clock.forget_last_frame();
}
// Playing (1) or paused (0): paused, the program stops where it is.
EMSCRIPTEN_KEEPALIVE void glimmora_web_set_playing(int playing) {
  if (g_run) g_run->clock.set_playing(playing != 0);
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_playing() {
  return g_run && g_run->clock.playing() ? 1 : 0;
}
// Lets the program run without waiting (to its end, after Escape while paused).
EMSCRIPTEN_KEEPALIVE void glimmora_web_unlimited() {
  if (g_run) g_run->clock.set_unlimited(true);
}

// --- Keys -------------------------------------------------------------------------------------------
// A browser key press (KeyboardEvent key and code, modifier bits of keys.h); returns how many codes
// it gave the program.
EMSCRIPTEN_KEEPALIVE int glimmora_web_key(const char* key, const char* code, unsigned modifiers) {
  if (!g_run) return 0;
  const KeyCodes k = translate_key(key, code, modifiers);
  // The pause key is the page's (glimmora_web_pause_key), never the program's.
  if (k.empty() || glimmora::run::is_pause_key(k)) return 0;
  return g_run->host.queue_key(k) ? k.count : 0;
}
// 1 when the browser key press is the pause key (Space), which pauses and resumes the run as the
// page's Pause button does (glimmora_web_set_playing); the program never gets it.
EMSCRIPTEN_KEEPALIVE int glimmora_web_pause_key(const char* key, const char* code, unsigned modifiers) {
  const KeyCodes k = translate_key(key, code, modifiers);
  return glimmora::run::is_pause_key(k) ? 1 : 0;
}
// One key code straight to the program.
EMSCRIPTEN_KEEPALIVE int glimmora_web_push(int code) {
  return g_run && g_run->host.queue_key(KeyCodes::character(static_cast<std::uint8_t>(code))) ? 1 : 0;
}

// --- What the page shows ------------------------------------------------------------------------------
EMSCRIPTEN_KEEPALIVE int glimmora_web_graphics() {
  return g_run && g_run->host.graphics() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t glimmora_web_picture_version() {
  return g_run ? g_run->host.picture_version() : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t glimmora_web_pixels_version() {
  return g_run ? g_run->host.pixels_version() : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glimmora_web_pixels() {
  return g_run ? g_run->host.pixels() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glimmora_web_palette() {
  return g_run ? g_run->host.palette_rgba() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glimmora_web_picture_rgba() {
  return g_run ? g_run->host.picture_rgba() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_frame() {
  return g_run ? g_run->host.frame() : 0;
}
EMSCRIPTEN_KEEPALIVE double glimmora_web_refreshes() {
  return g_run ? static_cast<double>(g_run->host.refreshes()) : 0;
}

// The text screen: 80x25 cells of two bytes (code page 437 character, colour 0..15).
EMSCRIPTEN_KEEPALIVE std::uint32_t glimmora_web_text_version() {
  return g_run ? g_run->screen.version() : 0;
}
EMSCRIPTEN_KEEPALIVE const TextScreen::Cell* glimmora_web_text_cells() {
  return g_run ? g_run->screen.cells().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t glimmora_web_text_character(int code) {
  return glimmora::platform::cp437_character(static_cast<std::uint8_t>(code));
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_text_cursor() {
  return g_run ? g_run->screen.cursor_row() * TextScreen::kColumns + g_run->screen.cursor_column() : 0;
}

// Where the picture goes on a surface of width x height device pixels: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int* glimmora_web_fit(int width, int height) {
  static std::array<int, 4> rect{};
  const glimmora::picture::Rect r = glimmora::picture::fit_4_3(width, height);
  rect = {r.x, r.y, r.width, r.height};
  return rect.data();
}

// --- The trace ------------------------------------------------------------------------------------------
EMSCRIPTEN_KEEPALIVE int glimmora_web_trace_chunks() {
  return g_run ? static_cast<int>(g_run->trace.chunks()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* glimmora_web_trace_chunk(int i) {
  return g_run->trace.chunk(static_cast<std::size_t>(i)).data();
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_trace_chunk_size(int i) {
  return static_cast<int>(g_run->trace.chunk(static_cast<std::size_t>(i)).size());
}
EMSCRIPTEN_KEEPALIVE int glimmora_web_trace_full() {
  return g_run && g_run->trace.full() ? 1 : 0;
}

}  // extern "C"
