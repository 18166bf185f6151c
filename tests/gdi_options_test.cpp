// The command line of the Windows build, whose list of hosts has the GDI window where other systems
// have the SDL window and the guest: the window's options read the same, and the guest's are unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host_list.h"
#include "app/options.h"
#include "hosts/gdi/descriptor.h"

namespace glimmora {
namespace {

app::Options parse(std::vector<std::string> words) {
  words.insert(words.begin(), "glimmora");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return app::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// The mode (a host by its name) and the window's settings, or "error: " and the message.
std::string describe(const std::vector<std::string>& words) {
  try {
    const app::Options o = parse(words);
    std::string s;
    if (const auto host = o.mode.host_index()) {
      s = std::string(app::host_list()[*host].descriptor->name);
    } else {
      s = o.mode == app::Mode::Help ? "help" : "auto";
    }
    const auto& gdi = o.host<hosts::gdi::Config>();
    if (gdi.windowed) s += " windowed";
    if (gdi.monitor.kind == run::Monitor::Kind::Number) s += " monitor=" + std::to_string(gdi.monitor.number);
    if (gdi.monitor.kind == run::Monitor::Kind::All) s += " monitor=all";
    if (o.scale_mode == picture::ScaleMode::Nearest) s += " nearest";
    return s;
  } catch (const app::Failure& f) {
    const std::string message = f.what();
    const std::string hint = " (see 'glimmora --help')";
    return "error: " + (message.ends_with(hint) ? message.substr(0, message.size() - hint.size()) : message);
  }
}

TEST(GdiOptions, TheWindowsCommandLine) {
  struct Case {
    std::vector<std::string> words;
    std::string result;
  };
  const Case cases[] = {
      {{}, "auto"},
      {{"--windowed", "--scale-mode", "nearest"}, "gdi windowed nearest"},
      {{"--windowed", "--monitor=63", "P5"}, "gdi windowed monitor=63"},
      {{"--monitor", "all"}, "auto monitor=all"},
      {{"--monitor", "64"}, "error: option --monitor takes a monitor number from 0 to 63 or all, not '64'"},
      {{"--headless", "--monitor", "1"}, "error: option --monitor only applies to the window (--windowed)"},
      // The guest is not in the Windows build's list at all.
      {{"--root"}, "error: unknown option '--root'"},
      {{"--window-id", "0x10"}, "error: unknown option '--window-id'"},
  };
  for (const Case& c : cases) {
    std::string line = "glimmora";
    for (const std::string& w : c.words) line += " " + w;
    EXPECT_EQ(describe(c.words), c.result) << line;
  }
}

// --help lists what this build has: the Windows window and the runs without a screen, not the hosts
// of other systems that the list still names (asking for those says the build lacks them).
TEST(GdiOptions, HelpListsOnlyWhatThisBuildHas) {
  const std::string help = app::usage_text();
  // An option's own line starts with it, two spaces in.
  const auto listed = [&](const std::string& option) {
    return help.find("\n  " + option) != std::string::npos;
  };
  for (const char* option : {"--windowed", "--monitor", "--headless", "--export-scene", "--flash-report",
                             "--frames", "--seed", "--trace", "--help"}) {
    EXPECT_TRUE(listed(option)) << option;
  }
  for (const char* option : {"--terminal", "--colors", "--record", "--fps", "--root", "--window-id"}) {
    EXPECT_FALSE(listed(option)) << option;
  }
  // Nor does the text about exit statuses speak of the screensaver guest of other systems.
  EXPECT_EQ(help.find("--root"), std::string::npos);
  EXPECT_EQ(help.find("--window-id"), std::string::npos);
  // This build writes scenes as PGM only, and its help offers nothing else.
  EXPECT_NE(help.find("as FILE (.pgm) and exit"), std::string::npos) << help;
  EXPECT_EQ(help.find(".png"), std::string::npos) << help;
}

}  // namespace
}  // namespace glimmora
