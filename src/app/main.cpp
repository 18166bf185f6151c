#include <cstdio>
#include <exception>

#include "app/hosts_table.h"
#include "app/options.h"

int main(int argc, char** argv) {
  using namespace glimmora;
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
