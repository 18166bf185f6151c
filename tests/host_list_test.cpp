// The list of hosts and what the command line makes of it: the modes, the choice of a host, the message
// of a build that lacks one, and the descriptors themselves.
#include "app/host_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/hosts_table.h"
#include "app/options.h"
#include "case_name.h"

namespace glimmora {
namespace {

// A host's position in host_list() doubles as its mode, so the loop walks by index and holds each
// descriptor against Mode::host(i). Looking up an unknown name throws std::invalid_argument; there
// is no fallback mode.
TEST(HostList, EveryDescriptorIsCompleteAndItsNameIsItsMode) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < app::host_list().size(); ++i) {
    const run::HostDescriptor& host = *app::host_list()[i].descriptor;
    SCOPED_TRACE(host.name);
    EXPECT_TRUE(names.insert(host.name).second) << "listed twice";
    EXPECT_FALSE(host.named_as.empty());
    EXPECT_FALSE(host.lacks.empty());
    EXPECT_EQ(app::Mode::named(host.name), app::Mode::host(i));
    // Checked both ways: a host that runs the program must be in run_modes(), and one that does
    // not must stay out.
    EXPECT_EQ(app::run_modes().contains(app::Mode::host(i)), host.runs_program);
    // It can be asked for: an option of its own chooses it.
    int choosing = 0;
    for (const run::OptionRow* row : host.options) choosing += row->chooses ? 1 : 0;
    // At least one, not exactly one: the guest host is chosen by --root and by --window-id alike.
    EXPECT_GE(choosing, 1);
  }
  EXPECT_THROW(app::Mode::named("nothing"), std::invalid_argument);
  // Auto is outside run_modes() as well, although run_host turns it into a run by some host. Code
  // that asks whether a mode is a run has to treat Auto separately.
  for (const app::Mode mode : {app::Mode::Auto, app::Mode::Help, app::Mode::Version}) {
    EXPECT_FALSE(mode.host_index().has_value());
    EXPECT_FALSE(app::run_modes().contains(mode));
  }
}

TEST(HostList, AnOptionSharedByHostsIsListedOnceWithTheModesOfAll) {
  // Counts matching rows, since the checks inside the loop would pass unseen if the option were
  // missing. One row per host would give 2 and fail as well.
  int listed = 0;
  for (const app::OptionEntry& entry : app::option_table()) {
    if (entry.name != "scale-mode") continue;
    ++listed;
#ifdef _WIN32
    // The one window host of the Windows build.
    EXPECT_EQ(entry.modes, (app::Modes{app::Mode::named("gdi")}));
#else
    EXPECT_EQ(entry.modes, (app::Modes{app::Mode::named("window"), app::Mode::named("guest")}));
#endif
    // The option changes how a picture is scaled and picks no host, so giving it alone leaves the
    // mode at Auto.
    EXPECT_FALSE(entry.selects.has_value());
  }
  EXPECT_EQ(listed, 1);
}

// A run of made-up hosts: each records that it ran.
std::vector<std::string> g_ran;
// Stands for the machine's state. The runners' lambdas capture nothing, so they reach this and
// g_ran as globals, and the test sets both before each run.
bool g_screen_here = false;

constexpr run::OptionRow kScreenOption{.name = "screen", .chooses = true, .help = "x"};
constexpr const run::OptionRow* kScreenOptions[] = {&kScreenOption};
constexpr run::OptionRow kFileOption{.name = "file", .chooses = true, .help = "x"};
constexpr const run::OptionRow* kFileOptions[] = {&kFileOption};

constexpr run::HostDescriptor kScreen{.name = "screen",
                                      .named_as = "the screen",
                                      .lacks = "the screen (libscreen)",
                                      .automatic = true,
                                      .options = kScreenOptions};
// Shares the screen's option rows. That does no harm here, because the cases set Options::mode
// directly and parse no words.
constexpr run::HostDescriptor kText{.name = "text",
                                    .named_as = "the text",
                                    .lacks = "the text display",
                                    .automatic = true,
                                    .options = kScreenOptions};
// Not marked automatic, unlike the two above; the cases reach it by its position, 2. Its lacks
// text completes the message "this glimmora was built without ...".
constexpr run::HostDescriptor kFile{
    .name = "file", .named_as = "--file", .lacks = "files (libfile)", .options = kFileOptions};

// The why_not text ends up in parentheses in the message when no host can run, which the
// NoneCanRunSaysWhy case checks.
const run::HostRunner kScreenRunner{.available = [] { return g_screen_here; },
                                    .why_not = [] { return std::string("no screen server"); },
                                    .run =
                                        [](const run::RunConfig&, const run::Settings&) {
                                          g_ran.emplace_back("screen");
                                          // The three runners return different numbers (11, 12,
                                          // 13), so the status alone shows whose result run_host
                                          // handed back.
                                          return 11;
                                        }};
const run::HostRunner kTextRunner{.available = [] { return true; },
                                  .run =
                                      [](const run::RunConfig&, const run::Settings&) {
                                        g_ran.emplace_back("text");
                                        return 12;
                                      }};
// Sets neither available nor why_not, yet the AskedFor case expects it to run when asked for.
const run::HostRunner kFileRunner{.run = [](const run::RunConfig&, const run::Settings&) {
  g_ran.emplace_back("file");
  return 13;
}};

struct ChoiceCase {
  std::string name;
  // Order matters twice: Auto tries the rows from the front, and Mode::host(n) counts positions in
  // this table. A null runner stands for a host the build lacks.
  std::vector<app::HostRow> hosts;
  app::Mode mode;
  bool screen_here;
  int status;                  // of the run, or of the Failure
  std::string ran_or_message;  // the host that ran, or the message
};

class HostChoice : public ::testing::TestWithParam<ChoiceCase> {};

// One body serves both outcomes. A Failure jumps to the handler and skips the checks after
// run_host; a normal return must match the status and leave one entry in g_ran.
TEST_P(HostChoice, RunsTheHostAskedForOrTheFirstThatCanRunHere) {
  const ChoiceCase& c = GetParam();
  // The globals outlive a case, so what an earlier case recorded has to go first.
  g_ran.clear();
  g_screen_here = c.screen_here;
  app::Options options;
  options.mode = c.mode;
  try {
    EXPECT_EQ(app::run_host(options, c.hosts), c.status);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0], c.ran_or_message);
  } catch (const app::Failure& failure) {
    EXPECT_EQ(failure.exit_code(), c.status);
    // Compares just the start of the message, as long as the expected text, so the advice after
    // "To see it" can change freely.
    EXPECT_EQ(std::string(failure.what()).substr(0, c.ran_or_message.size()), c.ran_or_message);
    // A refusal has to come before any host has started.
    EXPECT_TRUE(g_ran.empty());
  }
}

const std::vector<app::HostRow> kAll = {
    {&kScreen, &kScreenRunner}, {&kText, &kTextRunner}, {&kFile, &kFileRunner}};
// Positions stay as in kAll, so Mode::host(2) still means the file host, now without a runner.
const std::vector<app::HostRow> kNoScreen = {{&kScreen, nullptr}, {&kText, &kTextRunner}, {&kFile, nullptr}};
const std::vector<app::HostRow> kScreenOnly = {{&kScreen, &kScreenRunner}, {&kText, nullptr}};

INSTANTIATE_TEST_SUITE_P(
    HostList, HostChoice,
    ::testing::Values(
        ChoiceCase{"AskedFor", kAll, app::Mode::host(2), false, 13, "file"},
        ChoiceCase{"AskedForThoughAnotherCouldRun", kAll, app::Mode::host(1), true, 12, "text"},
        ChoiceCase{"FirstAutomaticThatCanRun", kAll, app::Mode::Auto, true, 11, "screen"},
        ChoiceCase{"NextWhenTheFirstCannot", kAll, app::Mode::Auto, false, 12, "text"},
        ChoiceCase{"ABuildWithoutTheFirstTriesTheNext", kNoScreen, app::Mode::Auto, true, 12, "text"},
        ChoiceCase{"AskedForButNotBuilt", kNoScreen, app::Mode::host(2), true, app::kExitUnavailable,
                   "this glimmora was built without files (libfile)"},
        ChoiceCase{"NoneCanRunSaysWhy", kScreenOnly, app::Mode::Auto, false, app::kExitUnavailable,
                   "cannot open a window (no screen server) and there is no terminal. To see it"},
        ChoiceCase{"NoneBuilt",
                   {{&kScreen, nullptr}},
                   app::Mode::Auto,
                   true,
                   app::kExitUnavailable,
                   "no display and no terminal to show the picture on. To see it"}),
    testkit::CaseName());

}  // namespace
}  // namespace glimmora
