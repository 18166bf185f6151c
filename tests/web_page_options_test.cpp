// The page's address parameters as the command line of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/web/page_options.h"

namespace glimmora {
namespace {

using app::web::PageOptions;

// The marks around an echoed value: first-strong isolate and pop directional isolate.
#define FSI "\xe2\x81\xa8"
#define PDI "\xe2\x81\xa9"

TEST(WebPageOptions, EachParameterIsOneWordOrAMessageNamingIt) {
  struct Case {
    const char* name;
    std::string_view value;
    const char* word;     // the word it becomes, or nullptr when refused
    const char* message;  // a part of the message when refused
  };
  const std::vector<Case> cases = {
      {"P", "500", "P500", nullptr},
      {"p", "0", "p0", nullptr},
      {"C", "65535", "C65535", nullptr},
      {"P", "65536", nullptr, "P: takes a whole number from 0 to 65535"},
      {"C", "abc", nullptr, "not '" FSI "abc" PDI "'"},
      {"C", "-1", nullptr, "not '" FSI "-1" PDI "'"},
      {"P", "", nullptr, "not '" FSI PDI "'"},
      {"seed", "7", "--seed=7", nullptr},
      {"seed", "65536", nullptr, "seed: option --seed takes a whole number from 0 to 65535"},
      {"keys", "200:1,900:esc", "--keys=200:1,900:esc", nullptr},
      {"keys", "200", nullptr, "keys: option --keys takes FRAME:KEY items"},
      {"frames", "4000", "--frames=4000", nullptr},
      {"frames", "0", nullptr, "frames: option --frames takes a whole number from 1"},
      {"scale", "nearest", "--scale-mode=nearest", nullptr},
      {"scale", "blurry", nullptr, "scale: option --scale-mode takes sharp, smooth or nearest"},
      {"trace", "x.jsonl", nullptr, "unknown parameter '" FSI "trace" PDI "'"},
      {"Seed", "1", nullptr, "unknown parameter '" FSI "Seed" PDI "'"},
      {"keys", "1:\x01", "--keys=1:\x01", nullptr},
      {"seed", "\x1b", nullptr, "not '" FSI "\\x1b" PDI "'"},
      // The whole value is checked, a NUL in it included, and quoted whole.
      {"frames",
       std::string_view("3\0"
                        "000",
                        5),
       nullptr, "frames: a value cannot hold a NUL character, as '" FSI "3\\x00000" PDI "' does"},
      {"P", std::string_view("5\0", 2), nullptr, "as '" FSI "5\\x00" PDI "' does"},
      // A right-to-left override in a value reorders nothing outside it.
      {"seed",
       "\xe2\x80\xae"
       "abc",
       nullptr,
       "not '" FSI "\xe2\x80\xae"
       "abc" PDI "'"},
      {"C",
       "\xe2\x80\xae"
       "1",
       nullptr,
       "not '" FSI "\xe2\x80\xae"
       "1" PDI "'"},
      {"scene", "27", "--scene=27", nullptr},
      {"scene", "28", nullptr, "scene: option --scene takes a whole number from 0 to 27"},
      {"stay", "1", "--stay", nullptr},
      {"stay", "", "--stay", nullptr},
      {"stay", "0", "", nullptr},
      {"stay", "yes", nullptr, "stay: takes 1 or 0"},
      // gentle=0 is an empty word: nothing for the program, one word for the exit status.
      {"gentle", "1", "--gentle", nullptr},
      {"gentle", "0", "", nullptr},
      {"gentle", "yes", nullptr, "gentle: takes 1 or 0, not '" FSI "yes" PDI "'"},
  };
  for (const Case& c : cases) {
    PageOptions page;
    const std::string message = page.add(c.name, c.value);
    if (c.word) {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_EQ(page.words(), (std::vector<std::string>{"glimmora", c.word})) << c.name;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      EXPECT_EQ(message.find("--help"), std::string::npos) << message;
      EXPECT_EQ(page.words(), std::vector<std::string>{"glimmora"}) << c.name;
    }
  }
}

TEST(WebPageOptions, TheRunsOptionsAreThoseOfTheSameCommandLine) {
  PageOptions page;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"seed", "9"}, {"P", "300"}, {"keys", "5:1"}, {"scale", "smooth"}, {"frames", "40"}, {"C", "0"}}) {
    ASSERT_EQ(page.add(name, value), "");
  }
  app::Options options;
  ASSERT_EQ(page.options(options), "");
  EXPECT_EQ(options.mode, app::Mode::Auto);
  EXPECT_EQ(options.seed, std::optional<std::uint16_t>(9));
  EXPECT_EQ(options.frames, std::optional<std::uint32_t>(40));
  EXPECT_EQ(options.keys, "5:1");
  EXPECT_EQ(options.scale_mode, app::ScaleMode::Smooth);
  EXPECT_EQ(options.program_words, (std::vector<std::string>{"glimmora", "P300", "C0"}));
  EXPECT_EQ(options.word_count, 7);  // the exit status: the name and one word per parameter
  EXPECT_FALSE(options.gentle);
  EXPECT_EQ(page.gentle(), std::nullopt);
}

TEST(WebPageOptions, TheRendererIsThePagesOwnAndNoWordOfTheCommandLine) {
  PageOptions page;
  EXPECT_EQ(page.renderer(), app::web::Renderer::Canvas2d);
  ASSERT_EQ(page.add("renderer", "webgl"), "");
  EXPECT_EQ(page.renderer(), app::web::Renderer::WebGl);
  ASSERT_EQ(page.add("seed", "3"), "");
  ASSERT_EQ(page.add("renderer", "2d"), "");  // the last one asked for counts
  EXPECT_EQ(page.renderer(), app::web::Renderer::Canvas2d);
  EXPECT_EQ(page.add("renderer", "WebGL"), "renderer: takes 2d or webgl, not '" FSI "WebGL" PDI "'");
  EXPECT_EQ(page.add("renderer", "\x1b"), "renderer: takes 2d or webgl, not '" FSI "\\x1b" PDI "'");
  EXPECT_EQ(page.renderer(), app::web::Renderer::Canvas2d);
  EXPECT_EQ(page.words(), (std::vector<std::string>{"glimmora", "--seed=3"}));
  app::Options options;
  ASSERT_EQ(page.options(options), "");
  EXPECT_EQ(options.word_count, 2);
}

TEST(WebPageOptions, GentleIsTheOptionAndRemembersWhatWasAsked) {
  for (const auto& [value, gentle] : {std::pair{"1", true}, std::pair{"0", false}}) {
    PageOptions page;
    ASSERT_EQ(page.add("seed", "4"), "");
    ASSERT_EQ(page.add("gentle", value), "");
    app::Options options;
    ASSERT_EQ(page.options(options), "");
    EXPECT_EQ(options.gentle, gentle);
    EXPECT_EQ(page.gentle(), std::optional<bool>(gentle));
    EXPECT_EQ(options.word_count, 3);
  }
}

}  // namespace
}  // namespace glimmora
