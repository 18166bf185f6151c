// A long run: a million frames with the default switches, checking at every frame and every palette
// upload that the scheduler and the palette keep their invariants, and that nothing grows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "alloc_counter.h"
#include "app/hosts_table.h"
#include "app/options.h"
#include "core/GLIMMORA.h"
#include "core/PALETTE.h"
#include "platform/machine.h"
#include "run/session.h"

namespace glimmora {
namespace {

constexpr std::uint32_t kFrames = 1'000'000;
constexpr std::uint32_t kSettled = 1'000;  // memory is measured from here on

long resident_pages() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long size = 0, resident = -1;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident;
}

// Checks, without allocating, everything that must hold at every frame and every upload. Reports the
// first broken invariant of each kind.
class Invariants final : public platform::Host {
 public:
  void probe(dos::Probe event, std::int32_t a, std::int32_t b) override {
    if (event == dos::Probe::Choice) {
      ++choices;
      check(a >= 0 && a <= 27, bad_choice, "choice outside 0..27");
      check(b >= 20 && b <= 119, bad_choice, "width outside 20..119");
    }
    if (event == dos::Probe::Switch) {
      ++switches;
      check(uploads_this_frame == 64, bad_fade, "fade-out without 64 uploads");
    }
    if (event != dos::Probe::FrameBegin) return;

    if (frame > 0) {
      check(uploads_this_frame == (switching ? 130u : 1u), bad_uploads, "uploads per frame");
    }
    frame = static_cast<std::uint32_t>(a);
    uploads_this_frame = 0;

    // The scheduler is showing, has just chosen, or is drawing row 1..MY.
    using namespace loop;
    const bool showing = gen_new == 0 && complete == 1 && line == 0 && tdel == save_del;
    const bool chosen = gen_new == 1 && complete == 1 && line == 0 && tdel == save_del;
    const bool generating = gen_new == 1 && complete == 0 && line >= 1 && line <= MY && tdel == 0;
    check(showing || chosen || generating, bad_state, "scheduler state");
    switching = generating && line == MY;
    check(step == static_cast<u8>(frame), bad_state, "step out of step with the frame count");
    check(w == 90 || (w >= 20 && w <= 119), bad_state, "gradient width");
    int flags = 0;
    for (const u8 flag : shown) {
      check(flag <= 1, bad_state, "shown flag not 0 or 1");
      flags += flag;
    }
    check(flags == num_shown && num_shown <= 28, bad_state, "num_shown does not count the flags");
    // The palette engine's colours and offsets.
    for (int layer = 0; layer < 4; ++layer) {
      for (const PAL* c : {&col_from[layer], &col_to[layer]}) {
        check(c->red <= 63 && c->green <= 63 && c->blue <= 63, bad_palette, "layer colour above 63");
      }
      check(strobe_ofs[layer] < 254, bad_palette, "drift offset outside the ring");
    }

    if (frame == kSettled) {
      allocations_settled = glimmora::testing::allocations();
      resident_settled = resident_pages();
    }
    if (frame == kFrames) {
      allocations_end = glimmora::testing::allocations();
      resident_end = resident_pages();
    }
  }

  void palette_uploaded(const std::array<platform::Rgb6, 256>& /*dac*/) override {
    platform::Machine& m = platform::current();
    const auto& dac = m.vga().dac();
    check(dac[0] == platform::Rgb6{0, 0, 0}, bad_upload, "entry 0 not black");
    // Entry 255 is dark grey, darkened with the rest in the fades: fade-out uploads 0..63 with
    // darkening 0..63, fade-in uploads 64..128 with darkening 64..0.
    int darkening = 0;
    if (switching && uploads_this_frame < 64) darkening = static_cast<int>(uploads_this_frame);
    if (switching && uploads_this_frame >= 64 && uploads_this_frame < 129) {
      darkening = 64 - static_cast<int>(uploads_this_frame - 64);
    }
    const auto grey = static_cast<std::uint8_t>(darkening >= 11 ? 0 : 11 - darkening);
    check(dac[255] == platform::Rgb6{grey, grey, grey}, bad_upload, "entry 255 not its grey");
    ++uploads_this_frame;
    ++uploads;
  }

  std::uint32_t frame = 0;
  std::uint32_t uploads_this_frame = 0;
  bool switching = false;
  std::uint64_t uploads = 0, choices = 0, switches = 0;
  std::uint64_t allocations_settled = 0, allocations_end = 0;
  long resident_settled = -1, resident_end = -1;
  const char* bad_state = nullptr;
  const char* bad_uploads = nullptr;
  const char* bad_upload = nullptr;
  const char* bad_fade = nullptr;
  const char* bad_choice = nullptr;
  const char* bad_palette = nullptr;
  std::uint32_t first_bad_frame = 0;

 private:
  void check(bool ok, const char*& slot, const char* what) {
    if (ok || slot) return;
    slot = what;
    if (!first_bad_frame) first_bad_frame = frame;
  }
};

TEST(Soak, MillionFramesKeepEveryInvariantAndNothingGrows) {
  const std::string frames = std::to_string(kFrames);
  // The trace goes nowhere, but is written all the same.
  std::vector<const char*> argv = {"glimmora", "--frames", frames.c_str(), "--trace", "/dev/null"};
  const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  platform::VirtualClock clock;
  run::Session session(app::run_config(options), clock);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  Invariants invariants;
  session.add_host(invariants);
  const int status = session.run();
  std::fclose(console);

  EXPECT_EQ(status, 5);
  EXPECT_EQ(invariants.frame, kFrames);
  EXPECT_EQ(invariants.bad_state, nullptr)
      << invariants.bad_state << ", first at frame " << invariants.first_bad_frame;
  EXPECT_EQ(invariants.bad_uploads, nullptr)
      << invariants.bad_uploads << ", first at frame " << invariants.first_bad_frame;
  EXPECT_EQ(invariants.bad_upload, nullptr)
      << invariants.bad_upload << ", first at frame " << invariants.first_bad_frame;
  EXPECT_EQ(invariants.bad_fade, nullptr) << invariants.bad_fade;
  EXPECT_EQ(invariants.bad_choice, nullptr) << invariants.bad_choice;
  EXPECT_EQ(invariants.bad_palette, nullptr) << invariants.bad_palette;
  // One choice every 1000 frames from frame 200 on, each switched 201 frames later.
  EXPECT_EQ(invariants.choices, 1000u);
  EXPECT_EQ(invariants.switches, 1000u);
  EXPECT_EQ(invariants.uploads, 2 + kFrames + 129u * 1000u);

  // Nothing is allocated once the run has settled, and the resident memory stays where it was.
  EXPECT_EQ(invariants.allocations_end - invariants.allocations_settled, 0u);
  ASSERT_GT(invariants.resident_settled, 0);
  const long page_kib = 4;
  EXPECT_LE((invariants.resident_end - invariants.resident_settled) * page_kib, 1024)
      << "resident KiB at frame " << kSettled << ": " << invariants.resident_settled * page_kib
      << ", at the end: " << invariants.resident_end * page_kib;
  std::printf("soak: %u frames, %llu uploads, resident %ld KiB -> %ld KiB, %llu allocations after frame %u\n",
              kFrames, static_cast<unsigned long long>(invariants.uploads),
              invariants.resident_settled * page_kib, invariants.resident_end * page_kib,
              static_cast<unsigned long long>(invariants.allocations_end - invariants.allocations_settled),
              kSettled);
}

}  // namespace
}  // namespace glimmora
