// The web page's text screen: the DOS console's two kinds of output, and the program's own banner and
// exit message as the web host receives them from the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GLIMMORA.h"
#include "hosts/web/paced_clock.h"
#include "hosts/web/text_screen.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"

namespace glimmora {
namespace {

using hosts::web::TextScreen;

std::string row_text(const TextScreen& screen, int row) {
  std::string text;
  for (int c = 0; c < TextScreen::kColumns; ++c) {
    text +=
        static_cast<char>(screen.cells()[static_cast<std::size_t>(row * TextScreen::kColumns + c)].character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

int colour_at(const TextScreen& screen, int row, int column) {
  return screen.cells()[static_cast<std::size_t>(row * TextScreen::kColumns + column)].colour;
}

TEST(WebTextScreen, ConsoleAndStandardOutputMoveTheCursorAsDosDid) {
  struct Case {
    const char* name;
    bool console;
    std::string text;
    int row, column;  // the cursor afterwards
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"console line feed keeps the column", true, "ab\ncd", 1, 4, {"ab", "  cd"}},
      {"console carriage return", true, "abc\rX", 0, 1, {"Xbc"}},
      {"console line feed then return", true, "ab\n\rcd", 1, 2, {"ab", "cd"}},
      {"standard output's line feed is return and line feed", false, "ab\ncd", 1, 2, {"ab", "cd"}},
      {"backspace stops at the left", true, "\b\bab\bX", 0, 2, {"aX"}},
      {"tab to the next multiple of eight", false, "a\tb", 0, 9, {"a       b"}},
      {"column 80 wraps", true, std::string(80, 'x') + "y", 1, 1, {std::string(80, 'x'), "y"}},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    if (c.console) {
      screen.write_console(c.text, 9);
    } else {
      screen.write_stdout(c.text);
    }
    EXPECT_EQ(screen.cursor_row(), c.row) << c.name;
    EXPECT_EQ(screen.cursor_column(), c.column) << c.name;
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(row_text(screen, static_cast<int>(r)), c.rows[r]) << c.name;
  }
}

TEST(WebTextScreen, ColoursGoWithConsoleOutputOnlyAndTheBottomLineScrolls) {
  TextScreen screen;
  screen.write_console("A", 12);
  screen.write_stdout("B");
  EXPECT_EQ(colour_at(screen, 0, 0), 12);
  EXPECT_EQ(colour_at(screen, 0, 1), TextScreen::kDefaultColour);  // standard output keeps the cell's colour
  for (int i = 1; i < TextScreen::kRows; ++i) screen.write_stdout("\nline " + std::to_string(i));
  EXPECT_EQ(screen.cursor_row(), TextScreen::kRows - 1);
  EXPECT_EQ(row_text(screen, 0), "AB");
  screen.write_stdout("\nlast");
  EXPECT_EQ(row_text(screen, 0), "line 1");
  EXPECT_EQ(row_text(screen, TextScreen::kRows - 2), "line 24");
  EXPECT_EQ(row_text(screen, TextScreen::kRows - 1), "last");
  screen.clear();
  EXPECT_EQ(row_text(screen, 0), "");
  EXPECT_EQ(screen.cursor_row(), 0);
}

// The machine's console as the page shows it: the web host takes each text with its colour.
template <typename Write>
TextScreen page_screen(const dos::Date& date, Write write) {
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  machine.fixed_date = date;
  machine.console().sink = [](std::string_view) {};  // as on the page: no stream takes the text
  machine.console().ansi_colours = true;             // which must not reach the screen
  hosts::web::PacedClock paced(nullptr);
  TextScreen screen;
  hosts::web::WebHost host(paced, screen);
  machine.add_host(host);
  {
    platform::Installed installed(machine);
    write();
  }
  return screen;
}

TEST(WebTextScreen, TheExitMessageKeepsItsLinesAndColoursAndTheGreetingOfItsDates) {
  struct Case {
    dos::Date date;
    const char* greeting;  // nullptr: none
    int colour;
  };
  const std::vector<Case> cases = {
      {{24, 12, 2024}, "MERRY CHRISTMAS!", 12},
      {{2, 1, 2025}, "HAPPY NEW YEAR!", 10},
      {{21, 12, 2024}, nullptr, 0},
      {{4, 1, 2025}, nullptr, 0},
  };
  for (const Case& c : cases) {
    const TextScreen screen = page_screen(c.date, [] { message(); });
    const std::string version =
        std::string("Glimmora version 1.21     (") + build_time + " " + build_date + ")";
    EXPECT_EQ(row_text(screen, 0), "");
    EXPECT_EQ(row_text(screen, 1), version);
    EXPECT_EQ(colour_at(screen, 1, 0), 15);
    EXPECT_EQ(colour_at(screen, 3, 0), 11);  // the first notice line
    // The email and web lines follow the notices (which may wrap at 80 columns) after an empty line.
    int email = -1;
    for (int r = 0; r < TextScreen::kRows; ++r) {
      if (row_text(screen, r).rfind("email: ", 0) == 0) email = r;
    }
    ASSERT_GE(email, 5);
    EXPECT_EQ(row_text(screen, email - 1), "");
    EXPECT_EQ(colour_at(screen, email, 0), 9);
    EXPECT_EQ(row_text(screen, email + 1), std::string("www:   ") + contact_www);
    EXPECT_EQ(colour_at(screen, email + 1, 0), 9);
    if (c.greeting) {
      EXPECT_EQ(row_text(screen, email + 2), "");
      EXPECT_EQ(row_text(screen, email + 3), c.greeting);
      EXPECT_EQ(colour_at(screen, email + 3, 0), c.colour);
      EXPECT_EQ(screen.cursor_row(), email + 4);
    } else {
      EXPECT_EQ(screen.cursor_row(), email + 2);
    }
    EXPECT_EQ(screen.cursor_column(), 0);
  }
}

TEST(WebTextScreen, TheBannerIsStandardOutputInTheScreensOwnColour) {
  const TextScreen screen = page_screen({1, 6, 2025}, [] { banner(); });
  EXPECT_EQ(row_text(screen, 0),
            std::string("GlimMora version 1.21     (") + build_time + " " + build_date + ")");
  EXPECT_EQ(row_text(screen, 1), "");
  EXPECT_EQ(row_text(screen, 2).substr(0, 10), std::string(notice1).substr(0, 10));
  EXPECT_EQ(colour_at(screen, 0, 0), TextScreen::kDefaultColour);
  EXPECT_EQ(screen.cursor_column(), 0);
}

}  // namespace
}  // namespace glimmora
