/*
 * Builds the program's manual page as roff source, in memory. manual_page makes one Page and
 * passes it from section function to section function; these add fixed prose and rows from the
 * option and switch tables, so a new table entry shows up by itself. Two kinds of string must be
 * kept apart: plain text, which roff_text or roff_literal escapes once, and markup from bold,
 * italic and option_tag, which must not be escaped again. Escaping comes before wrap_lines, so
 * widths are counted on the finished markup. build_date_iso stands apart and rewrites the build's
 * date stamp in ISO form.
 */
#include "app/manual.h"

#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/warning.h"
#include "core/GLIMMORA.h"
#include "system/failure.h"

#ifndef GLIMMORA_VERSION
#error "GLIMMORA_VERSION is set by the build from the project's version"
#endif

namespace glimmora::app {
namespace {

// Names in the table carry no leading dashes, so `name` must come without them, as escape passes
// it. An empty name (a bare "--") is looked up like any other.
bool is_option_name(std::string_view name) {
  for (const OptionEntry& entry : option_table()) {
    if (entry.name == name) return true;
  }
  return false;
}

bool word_char(char c) {
  // The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can be
  // where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Dashes in an option's name are minus signs, so that the name can be copied from the page.
std::string roff_dashes(std::string_view name) {
  std::string out;
  for (const char c : name) out += c == '-' ? "\\-" : std::string(1, c);
  return out;
}

// `roff` must be escaped already. The closing \fR goes back to roman, not to the font before, so
// bold and italic are set side by side and not nested.
std::string bold(std::string_view roff) {
  return "\\fB" + std::string(roff) + "\\fR";
}

std::string italic(std::string_view roff) {
  return "\\fI" + std::string(roff) + "\\fR";
}

// "--name VALUE..." as the tag of an option's paragraph.
std::string option_tag(const OptionEntry& entry) {
  std::string tag = bold("\\-\\-" + roff_dashes(entry.name));
  for (const std::string_view value : entry.values) {
    // Empty slots in `values` add nothing, not even the blank before them.
    if (!value.empty()) tag += " " + italic(value);
  }
  return tag;
}

// A text written as a sentence: its first letter capitalised, ending in a full stop.
std::string as_sentence(std::string_view text) {
  // Help texts such as "frames per scene" become "Frames per scene." here; line breaks turn into
  // blanks first. Empty text stays empty, which is why both later steps test for it before
  // touching an end of the string.
  std::string s(text);
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

// Text of one paragraph as lines of the page: a new line for each sentence, as roff likes it (it
// then sets the space after a full stop itself), and long sentences broken at blanks so that no line
// is longer than 80 bytes.
std::string wrap_lines(const std::string& roff) {
  // Lines are filled greedily and measured in bytes of markup, so \fB and the like count too. With
  // 75 bytes on the line, a word of 4 still fits (75 + 1 + 4 = 80) and a word of 5 starts a new
  // line.
  constexpr std::size_t kWidth = 80;
  std::string out;
  std::string line;
  auto end_line = [&] {
    // A line that starts with a dot or an apostrophe would be read as a request.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
    if (!line.empty()) out += line + "\n";
    line.clear();
  };
  std::size_t i = 0;
  while (i < roff.size()) {
    // Only blanks separate words, so markup without a blank in it is never cut in two. Newlines
    // are not looked for: plain text has lost them in escape.
    std::size_t blank = roff.find(' ', i);
    if (blank == std::string::npos) blank = roff.size();
    const std::string word = roff.substr(i, blank - i);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) end_line();
    line += (line.empty() ? "" : " ") + word;
    // Two blanks in a row give an empty word, on which back() would be undefined; the blank stands
    // in and ends no sentence.
    const char last = word.empty() ? ' ' : word.back();
    // Only the end of a word counts, so the dot in 70.086 or glimmora.gif breaks nothing. Words
    // ending in two or more dots are passed over, so that "[OPTION]..." in the synopsis does not
    // end its line.
    if ((last == '.' && !word.ends_with("..")) || last == '?' || last == '!') end_line();
    // Skips the blank itself. After the last word `blank` is the size, so `i` ends one past it and
    // the loop stops.
    i = blank + 1;
  }
  // Text that does not end in a full stop, question mark or exclamation mark still has its last
  // line waiting here.
  end_line();
  return out;
}

// The page, one request or line of text at a time.
class Page {
 public:
  // Written as given, with neither escaping nor wrapping: the caller passes finished roff that has
  // to stay on one line.
  void request(std::string_view line) { text_ += std::string(line) + "\n"; }
  // Markup, as lines of at most 80 bytes.
  void text_lines(const std::string& roff) { text_ += wrap_lines(roff); }
  // A paragraph of plain text.
  void paragraph(std::string_view text) {
    // The heading already starts a paragraph, so .PP is only put between paragraphs or after a
    // tagged one.
    if (!first_in_section_) request(".PP");
    first_in_section_ = false;
    text_ += wrap_lines(roff_text(text));
  }
  void section(std::string_view name) {
    request(".SH " + std::string(name));
    first_in_section_ = true;
  }
  // A heading "Name (text)" becomes the heading Name over a paragraph of the text.
  void subsection(std::string_view heading) {
    // With no " (" in the heading `open` is npos, and substr(0, npos) then takes the whole of it.
    const auto open = heading.find(" (");
    request(".SS " + roff_text(heading.substr(0, open)));
    first_in_section_ = true;
    if (open != std::string_view::npos && heading.ends_with(")")) {
      // The 3 takes off " (" and ")". In a heading "Sound (wav only)", 16 bytes with `open` at 5,
      // the text starts at 7 and is 16 - 5 - 3 = 8 bytes long: "wav only", printed as "Wav only."
      paragraph(as_sentence(heading.substr(open + 2, heading.size() - open - 3)));
    }
  }
  // A tagged paragraph: `tag` is markup already, `text` plain text.
  void item(std::string_view tag, std::string_view text) {
    request(".TP");
    // .TP takes the next input line as its tag, so the tag goes out by request and is not wrapped,
    // however long it is.
    request(tag);
    text_ += wrap_lines(roff_text(text));
    // A paragraph after an item needs .PP even when the item came first in its section; otherwise
    // it would run on inside the item's indented text.
    first_in_section_ = false;
  }
  // Lines shown as they are, in a fixed-width font.
  void example(std::string_view description, std::initializer_list<std::string_view> lines) {
    paragraph(description);
    request(".RS 4");
    request(".EX");
    // .EX turns filling off, so each input line is a line of the output. That is why the lines go
    // through request and not wrap_lines, which would break them at 80 bytes or after a full stop.
    for (const std::string_view line : lines) request(roff_literal(line));
    request(".EE");
    request(".RE");
  }
  // Refers to the page's own string, so it holds only as long as the Page does; manual_page
  // returns a copy.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  // True from a heading until the first paragraph or item after it. text_lines and request leave
  // it alone, so a section that starts with those and goes on with a paragraph gets no .PP between
  // them.
  bool first_in_section_ = true;
};

// The lines are put together from bold and italic pieces, so they go out through text_lines;
// paragraph would escape the backslashes and print the markup itself.
void synopsis(Page& page) {
  page.section("SYNOPSIS");
  const std::string switches = "[" + bold("P") + italic("n") + "] [" + bold("C") + italic("n") + "]";
  const std::string any = "[" + italic("OPTION") + "]...";
  page.text_lines(bold("glimmora") + " " + any + " " + switches);
  // One line for each option that chooses what the run does.
  for (const OptionEntry& entry : option_table()) {
    // Options that only adjust a run have no `selects` and get no line. The test also makes it
    // valid to dereference `selects` below.
    if (!entry.selects) continue;
    std::string line = bold("glimmora") + " " + option_tag(entry);
    // Only a choice found in run_modes() is shown with further options and the P and C switches;
    // the others stand alone with their values.
    if (run_modes().contains(*entry.selects)) line += " " + any + " " + switches;
    // Without the break the filled text would put this form on the same line as the one before.
    page.request(".br");
    page.text_lines(line);
  }
}

void description(Page& page) {
  page.section("DESCRIPTION");
  page.paragraph(
      "Glimmora is a full-screen colour-cycling display. One of 28 integer formulas draws a 320x200 picture "
      "of palette indexes (rings, spirals, pinwheels, sine plasmas), and the picture is then animated "
      "without ever being redrawn: every display refresh the 256-colour palette is recomputed from four "
      "drifting gradient bands and reloaded. Every so often another scene is drawn into a hidden page, the "
      "screen fades out, the pages swap and the screen fades back in.");
  page.paragraph(
      "It was written for DOS PCs with VGA. This is a faithful rebuild that behaves as the original did, "
      "pixel for pixel and frame for frame, on a small virtual PC of its own: it prints its banner, runs "
      "until Escape is pressed and then prints its exit message.");
  page.paragraph(
      "Without an option that chooses, the picture takes the whole screen when a display (X11 or Wayland) "
      "can be opened, with the mouse pointer hidden and the 4:3 shape of a monitor of its time, as large as "
      "fits and centred on black. With no display, the picture is drawn in the terminal when standard "
      "output is one. The animation runs at the 70.086 Hz of the original display mode whatever the "
      "monitor's rate.");
}

void warning(Page& page) {
  page.section("WARNING");
  // The warning is the shared constant, not a copy, so the page follows its wording. The options
  // named after it turn bold in roff_text if the table has them.
  page.paragraph(std::string(kPhotosensitivityWarning) +
                 " Start it with --gentle for the gentle mode; --flash-report measures what a run shows.");
}

void switches(Page& page) {
  page.section("SWITCHES");
  // The 16-bit figures in the text work out as 70000 - 65536 = 4464 and 65536 - 1 = 65535.
  page.paragraph(
      "The program's own switches are a letter, in either case, with the number directly behind it: P500, "
      "c20. The number is read as the C library's atoi reads it and kept to its low 16 bits, as the "
      "original kept it: P70000 is 4464 and P-1 is 65535. A later switch of the same letter wins. Other "
      "words are ignored, as the original ignored them; long options and their values are taken out "
      "first, so --trace p20.jsonl does not set P.");
  for (const SwitchEntry& sw : program_switches()) {
    // A synopsis "Pn" gives a bold P and an italic n. It must have at least one character, since
    // substr(1) throws on an empty string. A description is printed as it stands, so it has to be
    // whole sentences; only the short help text is tidied into one.
    page.item(bold(sw.synopsis.substr(0, 1)) + italic(sw.synopsis.substr(1)),
              sw.description.empty() ? as_sentence(sw.help) : std::string(sw.description));
  }
}

void options(Page& page) {
  page.section("OPTIONS");
  page.paragraph(
      "Long options start with two dashes; one that takes a single value may also be written --name=VALUE. "
      "An option that does not apply to the kind of run chosen is refused.");
  std::string_view section;
  for (const OptionEntry& entry : option_table()) {
    // A heading is written whenever the section differs from the entry before, so the entries of
    // one section must stand together in the table or the heading comes up again. Entries with an
    // empty section at the very start get none.
    if (entry.section != section) {
      section = entry.section;
      page.subsection(section);
    }
    page.item(option_tag(entry),
              entry.description.empty() ? as_sentence(entry.help) : std::string(entry.description));
  }
}

void keys(Page& page) {
  page.section("KEYS");
  // Tags are markup and bypass roff_text, so a name put here with a dash or a backslash would have
  // to be escaped by hand.
  page.item(bold("Escape"), "Ends the program after the current frame.");
  page.item(bold("1"),
            "Moves on to the next scene. The program first draws it into the hidden page, one row per "
            "frame, and then fades over to it, so it appears 5 to 6 seconds later at the default C30.");
  page.item(bold("Space"),
            "Pauses and resumes the run, in the window and in the terminal: the program sees no time "
            "pass, so the run goes on as it would have. Space never reaches the program; any other key "
            "(or a click in the window) resumes first.");
  page.item(bold("Alt+Enter") + ", " + bold("F11"),
            "In the window, switch between full screen and a window. They do not reach the program. The "
            "window shows these keys over the picture for its first seconds and whenever the mouse moves.");
  page.paragraph(
      "Other keys are read by the program and have no effect; keys without a character code arrive as 0 "
      "followed by the scan code, as the DOS console read returned them. In the terminal, Ctrl+C ends the "
      "run as Escape does and Ctrl+Z suspends it.");
}

void signals(Page& page) {
  page.section("SIGNALS");
  page.paragraph(
      "SIGINT, SIGTERM, SIGHUP and SIGQUIT, and closing the window or the terminal, end the run as Escape "
      "does: after the current frame, with the display or terminal restored, the exit message printed and "
      "the trace complete; a recording stopped this way is not kept. A second signal other than SIGHUP ends "
      "the process at once; files being written are removed.");
}

void exit_status(Page& page) {
  page.section("EXIT STATUS");
  page.paragraph(
      "A run exits with the number of words on its command line, the program's name included, as the "
      "original did: a plain glimmora exits with 1, glimmora P500 with 2. --help, --version and "
      "--export-scene exit with 0. Errors print one message on standard error and exit with:");
  struct Code {
    int code;
    std::string_view meaning;
  };
  // The numbers come from the constants themselves, so the page follows a change of value, but not
  // a change of meaning. The count must match the rows: with one row too many it does not compile,
  // and with one too few an empty entry for code 0 is printed.
  const std::array<Code, 5> codes{{
      {kExitUsage, "A bad option or value."},
      {kExitUnavailable,
       "Nothing to show the picture on (no display, no terminal, a terminal that is too small), or a "
       "missing program such as ffmpeg."},
      {kExitSoftware, "An internal error."},
      {kExitCantCreate, "An output file that exists or cannot be created."},
      {kExitIo, "A write that failed on the way."},
  }};
  for (const Code& c : codes) page.item(bold(std::to_string(c.code)), c.meaning);
  // The examples are 128 + 2 for SIGINT and 128 + 15 for SIGTERM.
  page.item(italic("128+N"),
            "A recording stopped by signal N (130 for Ctrl+C, 143 for SIGTERM), or a run ended at once by a "
            "second signal.");
}

void environment(Page& page) {
  page.section("ENVIRONMENT");
  page.item(bold("DISPLAY") + ", " + bold("WAYLAND_DISPLAY"),
            "The X11 and Wayland displays the window may open; only the drivers for the displays named here "
            "are tried. With neither set there is no window.");
  page.item(bold("SDL_VIDEODRIVER"), "The SDL video driver to use instead, such as x11 or wayland.");
  page.item(bold("XSCREENSAVER_WINDOW"),
            "Set by screensaver frontends to the window they made for a screen hack; with --root the picture "
            "goes into that window instead of the root window.");
  page.item(bold("GLIMMORA_PRESENT"),
            "How the window presents its frames: surface (the program's own scaling into the window's "
            "surface), renderer (a GPU renderer) or auto, the default, which takes the renderer only where "
            "OpenGL runs on hardware.");
  page.item(bold("COLORTERM"), "truecolor or 24bit: the terminal shows 24-bit colour (see --colors).");
  page.item(bold("COLUMNS") + ", " + bold("LINES"), "The terminal's size, when the terminal cannot tell it.");
  page.item(bold("NO_COLOR"),
            "When set and not empty, the exit message is printed without colours. It is coloured only when "
            "standard output is a terminal.");
}

void files(Page& page) {
  page.section("FILES");
  page.paragraph("Glimmora reads no files. Where the Debian package puts the files that screensavers use:");
  page.item(italic("/usr/libexec/xscreensaver/glimmora"),
            "A link to the program, where xscreensaver looks for its screen hacks.");
  page.item(italic("/usr/share/xscreensaver/config/glimmora.xml"),
            "The settings xscreensaver-settings shows for Glimmora: frames per scene and wait per frame "
            "(written as -scene-frames and -frame-wait, which it reads back), the scene to start on, "
            "staying on it, and the scale mode.");
  page.item(italic("/usr/share/applications/screensavers/glimmora.desktop"),
            "The entry screensaver frontends such as mate-screensaver list.");
  page.item(italic("~/.xscreensaver"),
            "xscreensaver's settings: a line glimmora --root in its programs: list adds Glimmora to the "
            "screen hacks (see EXAMPLES). xscreensaver-settings writes its settings into that line as "
            "options with a dash, and reads them back when reopened (switches P and C typed into the line "
            "by hand are not read back: use -scene-frames and -frame-wait there).");
}

void examples(Page& page) {
  page.section("EXAMPLES");
  page.example("Full screen, a new scene every 500 frames and 20 ms after each frame:",
               {"glimmora P500 C20"});
  page.example("In a window, or in the terminal with the 256-colour palette:",
               {"glimmora --windowed", "glimmora --terminal --colors 256"});
  page.example("Record 20 seconds as a GIF, and a minute as a 1920x1440 video:",
               {"glimmora --record glimmora.gif --seconds 20 --seed 1",
                "glimmora --record glimmora.mp4 --seconds 60 --size 1920x1440"});
  page.example("Start on scene 12 and stay on it for about an hour:", {"glimmora --scene 12 --stay"});
  page.example(
      "A 10 s GIF whose first frame is a picture (the run fades in from black), at 25 frames a "
      "second:",
      {"glimmora --record glimmora.gif --start 2 --seconds 10 --fps 25"});
  page.example("Run 401 frames with no picture and write what happened:",
               {"glimmora --headless --frames 401 --seed 7 --trace run.jsonl"});
  page.example("Write scene 25 as a PNG to look at:", {"glimmora --export-scene 25 scene25.png"});
  page.example("Full screen in gentle colours, and the flashes and patterns of five minutes of it:",
               {"glimmora --gentle", "glimmora --flash-report --gentle --seconds 300 --seed 1"});
  page.example(
      "Add Glimmora to xscreensaver: with xscreensaver-settings closed, add this line to the programs: list "
      "in ~/.xscreensaver (each entry of the list ends in \\n\\):",
      {"  \"Glimmora\"  glimmora --root  \\n\\"});
}

void see_also(Page& page) {
  page.section("SEE ALSO");
  // .BR sets its arguments in bold and roman by turns and joins them without a blank, which gives
  // the name in bold with "(1)," right behind it.
  page.request(".BR xscreensaver (1),");
  page.request(".BR xscreensaver\\-settings (1),");
  page.request(".BR ffmpeg (1)");
  // Written by hand because the requests above do not clear first_in_section_, so paragraph would
  // leave .PP out.
  page.request(".PP");
  page.request("https://glimmora.org/");
}

}  // namespace

namespace {

// One pass from plain text to roff, the same for prose and example lines except for bold option
// names. Its result must not be passed in again: the backslashes it wrote would be escaped and
// show up on the page.
std::string escape(std::string_view text, bool bold_options) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A dash starts a word unless a letter or digit stands before it, so "(--seed" is taken as an
    // option while the dash in "full-screen" is not.
    const bool starts_word = i == 0 || !word_char(text[i - 1]);
    if (c == '-' && starts_word && text.substr(i, 2) == "--") {
      std::size_t end = i + 2;
      while (end < text.size() && (word_char(text[end]) || text[end] == '-')) ++end;
      // The name ends at the first character that is no letter, digit or dash: "--name=VALUE"
      // gives "name", and a full stop after an option stays outside the bold.
      const std::string_view name = text.substr(i + 2, end - i - 2);
      const std::string roff = "\\-\\-" + roff_dashes(name);
      out += bold_options && is_option_name(name) ? bold(roff) : roff;
      // One short of `end`, since the loop's own ++i follows.
      i = end - 1;
    } else if (c == '-') {
      // A dash before a word, as in "-1", becomes a minus sign; one inside a word, as in
      // "full-screen", stays a hyphen.
      out += starts_word ? "\\-" : "-";
    } else if (c == '\\') {
      // A bare backslash would start a roff escape and swallow what follows; \e prints one.
      out += "\\e";
    } else if (c == '~') {
      out += "\\(ti";  // a plain tilde is set raised in some fonts
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or an apostrophe would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

// A leading dot is already guarded when wrap_lines gets the text: it then finds a backslash first
// and adds no second guard.
std::string roff_text(std::string_view text) {
  return escape(text, true);
}

// Example lines go straight to the page without wrap_lines, so the guard that escape puts before a
// leading dot or apostrophe is the only one they get.
std::string roff_literal(std::string_view text) {
  return escape(text, false);
}

std::string build_date_iso() {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string_view stamp = build_date;  // "Mmm dd yyyy"
  int month = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (stamp.substr(0, 3) == kMonths[m]) month = static_cast<int>(m) + 1;
  }
  // The length is checked before the day and year are cut out: substr(7, 4) would throw
  // out_of_range on a stamp shorter than 7. The month test above is harmless on short text, as it
  // starts at 0.
  if (month == 0 || stamp.size() != 11) throw Failure(kExitSoftware, "odd build date");
  std::string day(stamp.substr(4, 2));
  // Days below 10 are padded with a blank in the stamp: " 7" becomes "07".
  if (day[0] == ' ') day[0] = '0';
  std::string iso(stamp.substr(7, 4));
  // The tens digit goes in with the dash and the units follow: month 2 gives "-0" and "2", month
  // 10 gives "-1" and "0".
  iso += month < 10 ? "-0" : "-1";
  iso += static_cast<char>('0' + month % 10);
  return iso + "-" + day;
}

// `date` is put between quotes in the .TH line as it is, so it must not contain a double quote.
// .TH has to come before the first section; after that, each section function opens its own
// heading, and the order of the calls is the order on the page.
std::string manual_page(std::string_view date) {
  Page page;
  page.request(".\\\" Made by the build from the program's tables of options; edit those, not this page.");
  page.request(".TH GLIMMORA 6 \"" + std::string(date) +
               "\" \"Glimmora " GLIMMORA_VERSION "\" \"Games Manual\"");
  // No hyphenation, ragged right: names of options and variables stay whole.
  page.request(".nh");
  page.request(".ad l");
  page.section("NAME");
  // The form "name \- text" on one line is what whatis and apropos take their entry from, so it is
  // written by request and not wrapped.
  page.request("glimmora \\- full-screen colour-cycling display");
  synopsis(page);
  description(page);
  warning(page);
  switches(page);
  options(page);
  keys(page);
  signals(page);
  exit_status(page);
  environment(page);
  files(page);
  examples(page);
  see_also(page);
  return page.text();
}

}  // namespace glimmora::app
