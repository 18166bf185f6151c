// The photosensitivity warning, in the same words wherever people start the program.
#include "app/warning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "app/manual.h"
#include "app/options.h"

namespace {

const std::string kRoot = std::string(GLIMMORA_TEST_DATA) + "/../..";

std::string read(const std::string& path) {
  std::ifstream in(kRoot + "/" + path);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words as a reader sees them: markup of Markdown quotes and bold, and of man pages' line breaks,
// gone; every run of white space one blank.
std::string words(const std::string& text) {
  std::istringstream lines(text);
  std::string line, joined;
  while (std::getline(lines, line)) {
    const bool request =
        line.size() >= 2 && line[0] == '.' &&
        std::all_of(line.begin() + 1, line.end(), [](char c) { return std::isalpha(c & 0xff); });
    if (request) line.clear();
    if (!line.empty() && line[0] == '>') line.erase(0, line.size() > 1 && line[1] == ' ' ? 2 : 1);
    joined += line;
    joined += '\n';
  }
  std::string out;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined.compare(i, 2, "**") == 0) {
      ++i;
      continue;
    }
    const bool blank = std::isspace(joined[i] & 0xff) != 0;
    if (!blank)
      out += joined[i];
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(Warning, SameWordsWhereverPeopleStartIt) {
  const std::string warning(glimmora::app::kPhotosensitivityWarning);
  struct Place {
    std::string name, text;
  };
  const Place places[] = {
      {"--help", glimmora::app::usage_text()},
      {"the manual page", glimmora::app::manual_page("2026-01-01")},
      {"README.md", read("README.md")},
      {"the desktop entry", read("packaging/org.glimmora.Glimmora.desktop")},
      {"the screensaver's desktop entry", read("packaging/glimmora-screensaver.desktop")},
      {"the AppStream description", read("packaging/org.glimmora.Glimmora.metainfo.xml.in")},
      {"the xscreensaver settings", read("packaging/glimmora.xml.in")},
      {"the web page", read("src/hosts/web/page/index.html")},
  };
  for (const Place& place : places) {
    EXPECT_NE(words(place.text).find(warning), std::string::npos) << place.name << " lacks the warning";
  }
  // At the top of the README, and as the menu entries' comment.
  EXPECT_LT(words(read("README.md")).find(warning), 200u);
  for (const char* entry :
       {"packaging/org.glimmora.Glimmora.desktop", "packaging/glimmora-screensaver.desktop"}) {
    EXPECT_NE(read(entry).find("\nComment=" + warning + "\n"), std::string::npos) << entry;
  }
  // The settings of a screensaver and the menu offer the gentle mode.
  EXPECT_NE(read("packaging/glimmora.xml.in").find("arg-set=\"--gentle\""), std::string::npos);
  EXPECT_NE(read("packaging/org.glimmora.Glimmora.desktop").find("Exec=glimmora --gentle"),
            std::string::npos);
}

}  // namespace
