// What comes from the display server (SDL's events) and where it goes: window states to the drawing,
// keys to the program's queue, the pause key and clicks to the run.
#include <SDL.h>

#include <algorithm>

#include "hosts/window/display.h"
#include "hosts/window/keys.h"
#include "hosts/window/x11.h"

namespace glimmora::hosts::window {

// Runs on the program's thread while queue_key fills keys_ on the display thread, hence the lock.
// A negative capacity becomes 0 before the cast, since -1 as a size_t would be a huge count.
int Display::take_keys(platform::KeyCodes* out, int capacity) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(keys_.take(out, static_cast<std::size_t>(std::max(capacity, 0))));
}

// The pointer leads into outputs_ and stays good because that vector keeps its size once the
// thread has started. Null means the id belongs to none of these windows, and handle then drops
// the event.
Display::Output* Display::output_of(std::uint32_t window_id) {
  for (Output& o : outputs_) {
    if (o.id == window_id) return &o;
  }
  return nullptr;
}

void Display::handle(const SDL_Event& e) {
  if (e.type == wake_event_) return;  // the mailbox and the commands are looked at after every batch
  switch (e.type) {
    case SDL_QUIT:
      if (shown_ && config_.on_close) config_.on_close();
      break;
    case SDL_SYSWMEVENT:
      x11_note_event(e.syswm.msg);
      break;
    case SDL_WINDOWEVENT: {
      Output* o = output_of(e.window.windowID);
      if (!o) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (config_.on_close) config_.on_close();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          o->minimised = true;
          set_visible_state();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          o->minimised = false;
          set_visible_state();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          o->presenter->exposed();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          o->presenter->resized();
          redraw_ = true;
          // A window manager that makes the window full screen on another monitor shows up here as
          // a new size, so the place is checked as well as on a move.
          keep_on_monitor(*o);
          break;
        case SDL_WINDOWEVENT_MOVED:
          keep_on_monitor(*o);
          break;
        default:
          break;
      }
      break;
    }
    case SDL_RENDER_DEVICE_RESET:
      for (Output& o : outputs_) o.presenter->device_reset();
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      on_key(e.key);
      break;
    case SDL_MOUSEMOTION:
      if (shown_) call_up_hints();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (shown_ && config_.on_input) config_.on_input();
      break;
    case SDL_TEXTINPUT:
      // on_key set this for the key press just before, whose meaning was already dealt with. One
      // text event is dropped, then text counts again.
      if (swallow_text_) {
        swallow_text_ = false;
        break;
      }
      {
        std::uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const int n = translate_text(e.text.text, codes, static_cast<int>(sizeof codes));
        for (int i = 0; i < n; ++i) queue_key(platform::KeyCodes::character(codes[i]));
      }
      break;
    default:
      break;
  }
  // A swallowed key may bring no text event at all. Clearing the flag on other events, such as the
  // key's release, stops it from eating the text of a later key. Wake events return before this
  // and leave the flag alone.
  if (e.type != SDL_TEXTINPUT && e.type != SDL_KEYDOWN) swallow_text_ = false;
}

void Display::on_key(const SDL_KeyboardEvent& key) {
  // Shift+Space pauses too; with Ctrl or Alt held, Space goes on to translate_key.
  if (key.keysym.sym == SDLK_SPACE && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
    // The pause key: its text event is not a key for the program.
    swallow_text_ = true;
    if (key.repeat == 0 && shown_ && config_.on_pause_key) config_.on_pause_key();
    return;
  }
  const KeyResult r = translate_key(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  swallow_text_ = r.swallow_text;
  switch (r.action) {
    case KeyResult::Action::None:
      break;
    case KeyResult::Action::Codes:
      queue_key(r.codes);
      break;
    case KeyResult::Action::ToggleFullscreen:
      // Holding the key down would otherwise flip the window back and forth with each repeat.
      if (key.repeat == 0) set_fullscreen(!fullscreen_);
      break;
  }
}

// Keys pressed while the program has the window hidden are dropped. on_input is called before the
// lock is taken: mutex_ is not recursive, so a callback that reached take_keys under it would
// deadlock.
void Display::queue_key(const platform::KeyCodes& key) {
  if (!shown_) return;
  if (config_.on_input) config_.on_input();
  std::lock_guard lock(mutex_);
  keys_.push(key);  // a full keyboard buffer drops keys, as a PC's does
}

}  // namespace glimmora::hosts::window
