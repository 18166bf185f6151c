#include "app/program_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/hosts_table.h"
#include "app/options.h"
#include "system/descriptors.h"

namespace {

// Help and version text on standard output; a write that fails is an error like any other.
int print(const std::string& text) {
  using namespace glimmora;
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw app::Failure(app::kExitIo, std::string("cannot write to standard output: ") +
                                         std::strerror(errno != 0 ? errno : EIO));
  }
  return 0;
}

}  // namespace

int glimmora::app::program_main(int argc, char** argv) {
  using namespace glimmora;
  // Before anything is opened: a closed standard descriptor would otherwise be taken by an output
  // file, and the banner written into it (difference D4).
  if (!system::open_standard_descriptors()) {
    std::fprintf(stderr, "glimmora: a standard input or output is closed and /dev/null cannot be opened\n");
    return app::kExitUnavailable;
  }
  try {
    const app::Options options = app::parse_command_line(argc, argv);
    if (options.mode == app::Mode::Help) return print(app::usage_text());
    if (options.mode == app::Mode::Version) return print(app::version_text());
    return app::run_host(options);
  } catch (const app::Failure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "glimmora: %s\n", system::printable(failure.what()).c_str());
    return failure.exit_code();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "glimmora: internal error: %s\n", system::printable(error.what()).c_str());
    return app::kExitSoftware;
  }
}
