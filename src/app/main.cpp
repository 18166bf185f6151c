#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "app/hosts_table.h"
#include "app/options.h"

namespace {

// A standard descriptor closed at start would be taken by the next file opened (the display's
// connection, say), and the banner would be written into it: /dev/null stands in for each.
void fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open by now.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glimmora;
  fill_closed_standard_descriptors();
  try {
    const app::Options options = app::parse_command_line(argc, argv);
    switch (options.mode) {
      case app::Mode::Help:
        std::fputs(app::usage_text().c_str(), stdout);
        return 0;
      case app::Mode::Version:
        std::fputs(app::version_text().c_str(), stdout);
        return 0;
      default:
        return app::run_host(options);
    }
  } catch (const app::Failure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "glimmora: %s\n", failure.what());
    return failure.exit_code();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "glimmora: internal error: %s\n", error.what());
    return app::kExitSoftware;
  }
}
