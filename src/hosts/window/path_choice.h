// Which way to put pictures into the window.
//
// Measured under a virtual X server with a software OpenGL, a GPU renderer costs many times the CPU
// of our own scaling into the window's surface, and loading the software GL alone adds some 70 MB
// that is never given back. So the GPU renderer is taken only where OpenGL is done by hardware, and
// that is found out in a child process, so that no GL driver ever loads into this one.
#pragma once

#include <string>
#include <string_view>

#include "hosts/window/presenter.h"

namespace glimmora::hosts::window {

// True for the names of OpenGL implementations that draw on the CPU.
bool is_software_gl(std::string_view renderer);

// True when this machine has a GPU device node at all (DRM, or NVIDIA's own).
bool gpu_device_present();

// The OpenGL renderer's name on the display as a child process sees it with SDL's video `drivers`;
// "" when there is none or the child does not answer within `timeout_ms`. Nothing of OpenGL is
// loaded into this process. Best called before any thread is started.
std::string probe_gl_renderer(const std::string& drivers, int timeout_ms);

// The GLIMMORA_PRESENT environment variable (surface, renderer or auto), then the above.
PresentPath choose_path();

}  // namespace glimmora::hosts::window
