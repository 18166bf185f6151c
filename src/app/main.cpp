#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/options.h"
#include "hosts/hosts.h"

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
      case app::Mode::ExportScene:
        return app::export_scene(options.export_scene, options.export_file);
      case app::Mode::Headless:
        return hosts::run_headless(options);
      case app::Mode::Window:
        return hosts::run_window(options);
      case app::Mode::Terminal:
        return hosts::run_terminal(options);
      case app::Mode::Record:
        return hosts::run_record(options);
      case app::Mode::Auto:
        if (hosts::display_available()) return hosts::run_window(options);
        if (isatty(STDOUT_FILENO)) return hosts::run_terminal(options);
        throw app::Failure(
            app::kExitUnavailable,
            "no display and no terminal to show the picture on; use --windowed with a display, "
            "--terminal in a terminal, --record FILE to record, or --headless");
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
  return app::kExitSoftware;
}
