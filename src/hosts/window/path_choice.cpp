/*
 * Chooses how pictures reach the window by going from cheap checks to costly ones. The environment
 * variable can settle it at once; next a missing GPU device node rules the renderer out. Only then
 * is a child forked, which opens OpenGL and sends the renderer's name back through a pipe. A
 * failure along the way leaves the name empty, and an empty name means the window surface.
 */
#include "hosts/window/path_choice.h"

#include <SDL.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/window/video_driver.h"

namespace glimmora::hosts::window {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// In the child: the renderer's name on `fd`, then exit without running anything of the parent's.
[[noreturn]] void child_probe(int fd, const char* drivers) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    // glGetString answers only while a context is current, so a hidden window is made just to
    // carry one.
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (w) {
      if (SDL_GL_CreateContext(w) != nullptr) {
        using GetString = const unsigned char* (*)(unsigned int);
        constexpr unsigned int kGlRenderer = 0x1F01;
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = get ? get(kGlRenderer) : nullptr;
        if (name) {
          const std::size_t n = std::strlen(reinterpret_cast<const char*>(name));
          [[maybe_unused]] const ssize_t written = write(fd, name, n);
        }
      }
    }
  }
  // Failed steps end here too, with nothing written: the parent then reads end of file and keeps
  // an empty name.
  _exit(0);
}

}  // namespace

bool is_software_gl(std::string_view renderer) {
  const std::string name = lower(renderer);
  // Matching is by substring of the lowered name, so "Software Rasterizer" is found by "software
  // rasterizer" whatever text surrounds it.
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader",
                           "microsoft basic render"}) {
    if (name.find(soft) != std::string::npos) return true;
  }
  return false;
}

bool gpu_device_present() {
  if (access("/dev/nvidia0", F_OK) == 0) return true;
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "renderD", 7) == 0 || std::strncmp(e->d_name, "card", 4) == 0) found = true;
  }
  closedir(dir);
  return found;
}

std::string probe_gl_renderer(const std::string& drivers, int timeout_ms) {
  if (drivers.empty()) return "";
  int fds[2];
  if (pipe(fds) != 0) return "";
  // Output still buffered would be copied into the child and could appear twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return "";
  }
  if (pid == 0) {
    close(fds[0]);
    child_probe(fds[1], drivers.c_str());
  }
  // Without this the pipe would keep a writer here, and read() would not report end of file when
  // the child exits.
  close(fds[1]);
  std::string name;
  pollfd p{fds[0], POLLIN, 0};
  char buffer[256];
  while (poll(&p, 1, timeout_ms) > 0) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    name.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);  // in case it hangs; harmless when it has ended
  int status = 0;
  // Reaps the child. Until then its process id stays taken, so the kill above can't hit another
  // process.
  waitpid(pid, &status, 0);
  return name;
}

PresentPath choose_path() {
  const char* forced = std::getenv("GLIMMORA_PRESENT");
  if (forced && std::strcmp(forced, "surface") == 0) return PresentPath::Surface;
  if (forced && std::strcmp(forced, "renderer") == 0) return PresentPath::Renderer;
  // Reached for any other value of the variable too; "renderer" has already skipped this check and
  // the probe.
  if (!gpu_device_present()) return PresentPath::Surface;
  const std::string renderer = probe_gl_renderer(video_drivers(), 3000);
  return !renderer.empty() && !is_software_gl(renderer) ? PresentPath::Renderer : PresentPath::Surface;
}

}  // namespace glimmora::hosts::window
