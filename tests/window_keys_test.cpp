/*
 * Runs tables of cases through the translation of SDL key presses and typed text into console
 * codes, then checks how a software OpenGL renderer is told by its name. A key press gives codes,
 * an action for the window or nothing, while text is written as bytes into a buffer of the
 * caller's. The two paths meet in swallow_text, which marks a press whose codes already stand for
 * the text event sent with it. The last test depends on the state of the whole process: no OpenGL
 * library may be mapped before it starts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hosts/window/keys.h"
#include "hosts/window/path_choice.h"

namespace glimmora::hosts::window {
namespace {

using Action = KeyResult::Action;

TEST(WindowKeys, KeysBecomeConsoleCodes) {
  struct Case {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
    // Left and right modifiers are separate bits, and the side can matter: left Alt+Q gives codes
    // and right Alt+Q none, yet either Alt with Enter toggles fullscreen.
    std::uint16_t mod;
    Action action;
    // A key with a character of its own gives one code; the others give 0 and then a second
    // number, which changes with the modifier: F1 is 0, 59 and Shift+F1 is 0, 84. Empty for every
    // action but Codes.
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, Action::Codes, {27}},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, Action::Codes, {13}},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, Action::Codes, {13}},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, Action::Codes, {8}},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, Action::Codes, {9}},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, Action::Codes, {0, 15}},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, Action::Codes, {0, 59}},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, Action::Codes, {0, 68}},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_RSHIFT, Action::Codes, {0, 84}},
      {"Ctrl+F2", SDLK_F2, SDL_SCANCODE_F2, KMOD_LCTRL, Action::Codes, {0, 95}},
      {"Alt+F4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, Action::Codes, {0, 107}},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, Action::Codes, {0, 134}},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, Action::Codes, {0, 72}},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, Action::Codes, {0, 75}},
      {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_RCTRL, Action::Codes, {0, 115}},
      {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, Action::Codes, {0, 83}},
      {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Action::Codes, {0, 81}},
      {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, Action::Codes, {0, 45}},
      {"Alt+Q", SDLK_q, SDL_SCANCODE_Q, KMOD_LALT, Action::Codes, {0, 16}},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, Action::Codes, {0, 120}},
      {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, Action::Codes, {0, 129}},
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, Action::Codes, {1}},
      // Alt codes follow the key's place, Ctrl codes the layout's character: here A where Q is.
      {"Alt+A at Q's place", SDLK_a, SDL_SCANCODE_Q, KMOD_LALT, Action::Codes, {0, 16}},
      {"Ctrl+A at Q's place", SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL, Action::Codes, {1}},
      {"Alt+< (no US key)", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_LALT, Action::None, {}},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, Action::Codes, {26}},
      // Characters come as text events, not from the key press.
      {"1", SDLK_1, SDL_SCANCODE_1, KMOD_NONE, Action::None, {}},
      {"a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, Action::None, {}},
      {"AltGr+Q (types a character)", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, Action::None, {}},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, Action::None, {}},
      // The window's own keys.
      {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, Action::ToggleFullscreen, {}},
      {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, Action::ToggleFullscreen, {}},
      {"right Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, Action::ToggleFullscreen, {}},
  };
  for (const Case& c : cases) {
    const KeyResult r = translate_key(c.key, c.scancode, c.mod);
    EXPECT_EQ(r.action, c.action) << c.name;
    // Only the first `count` entries belong to the result, so the rest of the storage is left out
    // of the comparison.
    std::vector<int> got(r.codes.codes.begin(), r.codes.codes.begin() + r.codes.count);
    EXPECT_EQ(got, c.codes) << c.name;
  }
  // Alt+letter stands for the text event that X sends along with it.
  EXPECT_TRUE(translate_key(SDLK_x, SDL_SCANCODE_X, KMOD_LALT).swallow_text);
  // Escape's code does not replace any typed character, so the flag has to stay off.
  EXPECT_FALSE(translate_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE).swallow_text);
}

TEST(WindowKeys, TextBecomesCodePage437) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  };
  // The text is UTF-8, and a character gives one code or none: C3 A9 is (3 << 6) + 0x29 = U+00E9,
  // which becomes 130. What has no code is dropped without a placeholder, and its neighbours are
  // kept.
  const Case cases[] = {
      {"1", {49}},
      {"a", {97}},
      {"A~ ", {65, 126, 32}},
      {"\xC3\xA9", {130}},                 // e acute
      {"\xC3\x9F", {225}},                 // sharp s
      {"\xE2\x96\x91", {176}},             // light shade
      {"\xC2\xA0", {255}},                 // no-break space
      {"\xE2\x82\xAC", {}},                // the euro sign has no code
      {"x\xF0\x9F\x98\x80y", {120, 121}},  // nor has an emoji
      {"\x80z", {122}},                    // a stray continuation byte is skipped
  };
  for (const Case& c : cases) {
    std::uint8_t out[32];
    // The return value is the number of codes stored; nothing in `out` beyond it is read.
    const int n = translate_text(c.text, out, 32);
    EXPECT_EQ(std::vector<int>(out, out + n), c.codes) << c.text;
  }
  std::uint8_t two[2];
  EXPECT_EQ(translate_text("12345", two, 2), 2);  // never past the capacity
}

TEST(WindowPathChoice, SoftwareOpenGlIsRecognised) {
  EXPECT_TRUE(is_software_gl("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(is_software_gl("Mesa softpipe"));
  EXPECT_TRUE(is_software_gl("Software Rasterizer"));
  EXPECT_TRUE(is_software_gl("Google SwiftShader"));
  // Hardware drivers can name LLVM too, so that word alone must not count as software; likewise
  // "Mesa" in the next name.
  EXPECT_FALSE(is_software_gl("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)"));
  EXPECT_FALSE(is_software_gl("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
  EXPECT_FALSE(is_software_gl("NVIDIA GeForce GTX 1060/PCIe/SSE2"));
}

// The child process finds the GL renderer's name; this process never loads any of OpenGL (a software
// GL alone would add tens of megabytes for good).
TEST(WindowPathChoice, ProbingOpenGlLeavesItOutOfThisProcess) {
  // Looks for the libraries among the files mapped into this process. The match is on part of a
  // name, so "libGL" also finds libGLX or libGLESv2.
  auto gl_loaded = [] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      if (line.find("libGL") != std::string::npos || line.find("libEGL") != std::string::npos ||
          line.find("_dri.so") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  // Were a library mapped already, the check after the probe could not tell who loaded it, so the
  // test stops here.
  ASSERT_FALSE(gl_loaded());
  const std::string name = probe_gl_renderer("offscreen", 10000);
  EXPECT_FALSE(name.empty()) << "no OpenGL renderer reported (is Mesa's EGL installed?)";
  // Reads the maps afresh; what the child mapped does not appear in them.
  EXPECT_FALSE(gl_loaded());
  EXPECT_EQ(probe_gl_renderer("", 1000), "");  // no display, no child
}

}  // namespace
}  // namespace glimmora::hosts::window
