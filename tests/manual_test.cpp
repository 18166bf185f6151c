// The manual page made from the tables of options: every option and switch on it with its text, the
// exit codes, and markup that roff reads as text where it is text.
#include "app/manual.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "case_name.h"
#include "core/GLIMMORA.h"
#include "system/failure.h"

namespace glimmora {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The page's text lines from `from` on, up to the next request, as one line (how roff reads them).
std::string joined_text(const std::vector<std::string>& lines, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < lines.size() && lines[i][0] != '.'; ++i) {
    std::string line = lines[i];
    if (line.starts_with("\\&")) line.erase(0, 2);
    text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

// The text of a section: from its .SH line to the next.
std::string section_of(const std::string& page, const std::string& name) {
  const auto start = page.find("\n.SH " + name + "\n");
  if (start == std::string::npos) return "";
  const auto end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// --- escaping -----------------------------------------------------------------------------------------

struct RoffCase {
  std::string name;
  std::string text;
  std::string expected;
};

class RoffText : public ::testing::TestWithParam<RoffCase> {};

TEST_P(RoffText, EscapesWhatRoffWouldReadOtherwise) {
  EXPECT_EQ(app::roff_text(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Manual, RoffText,
    ::testing::Values(RoffCase{"Plain", "the same seed", "the same seed"},
                      RoffCase{"KnownOptionInBold", "see --frames N", "see \\fB\\-\\-frames\\fR N"},
                      RoffCase{"DashesOfAnOptionNameAreMinusSigns", "(--export-scene)",
                               "(\\fB\\-\\-export\\-scene\\fR)"},
                      RoffCase{"UnknownOptionNotBold", "--name=VALUE", "\\-\\-name=VALUE"},
                      RoffCase{"HyphenInAWordStays", "full-screen, 8-bit", "full-screen, 8-bit"},
                      RoffCase{"MinusBeforeANumber", "P-1 and -1", "P-1 and \\-1"},
                      RoffCase{"Backslash", "ends in \\n\\", "ends in \\en\\e"},
                      RoffCase{"LeadingDot", ".png files", "\\&.png files"},
                      RoffCase{"LeadingApostrophe", "'quoted'", "\\&'quoted'"},
                      RoffCase{"DotInsideStays", "a file.png", "a file.png"},
                      RoffCase{"LineBreakOfTheHelpIsABlank", "keys,\nor codes", "keys, or codes"}),
    testkit::CaseName());

TEST(Manual, LiteralTextHasNoBold) {
  EXPECT_EQ(app::roff_literal("glimmora --frames 5 -x"), "glimmora \\-\\-frames 5 \\-x");
}

// --- the page -----------------------------------------------------------------------------------------

TEST(Manual, TitleCarriesDateAndVersion) {
  const std::string page = app::manual_page("2031-02-03");
  EXPECT_THAT(page, ::testing::HasSubstr("\n.TH GLIMMORA 6 \"2031-02-03\" \"Glimmora "));
  EXPECT_THAT(page, ::testing::HasSubstr("\n.SH NAME\nglimmora \\- full-screen colour-cycling display\n"));
}

TEST(Manual, ListsEveryOptionInTableOrderWithItsText) {
  const std::string page = app::manual_page("2031-02-03");
  const std::vector<std::string> lines = lines_of(section_of(page, "OPTIONS"));
  std::size_t at = 0;
  for (const app::OptionEntry& entry : app::option_table()) {
    SCOPED_TRACE(entry.name);
    std::string tag = "\\fB\\-\\-";
    for (const char c : entry.name) tag += c == '-' ? std::string("\\-") : std::string(1, c);
    tag += "\\fR";
    for (const std::string_view value : entry.values) {
      if (!value.empty()) tag += " \\fI" + std::string(value) + "\\fR";
    }
    while (at < lines.size() && !(lines[at] == tag && lines[at - 1] == ".TP")) ++at;
    ASSERT_LT(at, lines.size()) << "no paragraph tagged " << tag;
    const std::string text = joined_text(lines, at + 1);
    if (!entry.description.empty()) {
      EXPECT_EQ(text, app::roff_text(entry.description));
    } else {
      // The help, as a sentence.
      std::string help = app::roff_text(entry.help);
      help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
      EXPECT_EQ(text, help.ends_with(".") ? help : help + ".");
    }
  }
}

TEST(Manual, ListsTheProgramsSwitches) {
  const std::vector<std::string> lines = lines_of(section_of(app::manual_page("2031-02-03"), "SWITCHES"));
  ASSERT_FALSE(lines.empty());
  for (const app::SwitchEntry& sw : app::program_switches()) {
    SCOPED_TRACE(sw.synopsis);
    const std::string tag = "\\fB" + std::string(sw.synopsis.substr(0, 1)) + "\\fR\\fI" +
                            std::string(sw.synopsis.substr(1)) + "\\fR";
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != tag) ++at;
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(joined_text(lines, at + 1), app::roff_text(sw.description));
  }
}

TEST(Manual, ListsEveryExitCode) {
  const std::string status = section_of(app::manual_page("2031-02-03"), "EXIT STATUS");
  for (const int code : {system::kExitUsage, system::kExitUnavailable, system::kExitSoftware,
                         system::kExitCantCreate, system::kExitIo}) {
    EXPECT_THAT(status, ::testing::HasSubstr(".TP\n\\fB" + std::to_string(code) + "\\fR\n")) << code;
  }
}

TEST(Manual, HasTheSectionsOfAManualPageInOrder) {
  const std::string page = app::manual_page("2031-02-03");
  std::size_t at = 0;
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "SWITCHES", "OPTIONS", "KEYS", "SIGNALS",
                           "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
    const auto found = page.find("\n.SH " + std::string(name) + "\n", at);
    EXPECT_NE(found, std::string::npos) << name << " missing or out of order";
    if (found != std::string::npos) at = found;
  }
  // The synopsis has a line for each option that chooses the kind of run.
  const std::string synopsis = section_of(page, "SYNOPSIS");
  for (const app::OptionEntry& entry : app::option_table()) {
    if (!entry.selects) continue;
    std::string name;
    for (const char c : entry.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_THAT(synopsis, ::testing::HasSubstr("\n\\fBglimmora\\fR \\fB\\-\\-" + name + "\\fR"))
        << entry.name;
  }
}

// Lines roff reads as requests are only the ones the page means as requests, text lines are at most
// 80 bytes (as mandoc -T lint asks) and the page is plain ASCII.
TEST(Manual, EveryLineIsARequestOrShortText) {
  const std::set<std::string> requests = {".TH", ".SH", ".SS", ".TP", ".PP", ".RS", ".RE",
                                          ".EX", ".EE", ".BR", ".br", ".nh", ".ad", ".\\\""};
  bool example = false;  // between .EX and .EE lines are shown as they are, blanks and all
  for (const std::string& line : lines_of(app::manual_page("2031-02-03"))) {
    SCOPED_TRACE(line);
    ASSERT_FALSE(line.empty());
    if (line[0] == '.') {
      EXPECT_EQ(requests.count(line.substr(0, line.find(' '))), 1u);
      if (line == ".EX" || line == ".EE") example = line == ".EX";
    } else {
      EXPECT_NE(line[0], '\'');
      if (!example) {
        EXPECT_NE(line[0], ' ');
      }
      EXPECT_LE(line.size(), 80u);
    }
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c);
  }
}

TEST(Manual, DateIsTheBuildStampsDate) {
  const std::string iso = app::build_date_iso();  // YYYY-MM-DD; the stamp is "Mmm dd yyyy"
  // YYYY-MM-DD (by hand: GoogleTest's own expressions have no brackets on Windows, and std::regex brings
  // GCC 12's false warnings under the sanitizers).
  ASSERT_EQ(iso.size(), 10u) << iso;
  for (std::size_t i = 0; i < iso.size(); ++i) {
    if (i == 4 || i == 7) {
      ASSERT_EQ(iso[i], '-') << iso;
    } else {
      ASSERT_TRUE(iso[i] >= '0' && iso[i] <= '9') << iso;
    }
  }
  const std::string stamp = build_date;
  EXPECT_EQ(iso.substr(0, 4), stamp.substr(7, 4));
  std::string day = stamp.substr(4, 2);
  if (day[0] == ' ') day[0] = '0';
  EXPECT_EQ(iso.substr(8, 2), day);
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  EXPECT_EQ(std::stoi(iso.substr(5, 2)), static_cast<int>(kMonths.find(stamp.substr(0, 3)) / 3 + 1));
}

}  // namespace
}  // namespace glimmora
