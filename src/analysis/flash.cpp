#include "analysis/flash.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "analysis/colour.h"

namespace glimmora::analysis {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;
constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr double kEpsilon = 1e-9;

// --- The flashing area --------------------------------------------------------------------------------
// Columns in fifths of a 1024x768 point (a source column is 16 of them), rows in 25ths (a source row is
// 96 of them): every edge is a whole number of units.
constexpr std::int64_t kColumnUnits = 16, kRowUnits = 96;
constexpr std::int64_t kFieldColumns = kFieldWidth * 5, kFieldRows = kFieldHeight * 25;

// Overlap of the span [start, start + length) with source cells of `cell` units: the first and last
// cell touched, the units of each in the span, and the cells fully inside.
struct Cover {
  int first_full, end_full;   // cells fully covered: [first_full, end_full)
  int left = -1, right = -1;  // partly covered cells, -1 for none
  std::int64_t left_units = 0, right_units = 0;
};
Cover cover(std::int64_t start, std::int64_t length, std::int64_t cell, int cells) {
  Cover c{};
  const std::int64_t end = start + length;
  c.first_full = static_cast<int>((start + cell - 1) / cell);
  c.end_full = static_cast<int>(end / cell);
  if (start % cell != 0) {
    c.left = static_cast<int>(start / cell);
    c.left_units = (c.left + 1) * cell - start;
  }
  if (end % cell != 0 && c.end_full < cells) {
    c.right = c.end_full;
    c.right_units = end - c.end_full * cell;
  }
  return c;
}

}  // namespace

double largest_field_share(const Mask& mask) {
  // Prefix sums along each row.
  std::vector<std::int32_t> prefix(static_cast<std::size_t>(kScreenHeight * (kScreenWidth + 1)), 0);
  bool any = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    std::int32_t* row = &prefix[static_cast<std::size_t>(y * (kScreenWidth + 1))];
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t m = mask[static_cast<std::size_t>(y * kScreenWidth + x)] ? 1 : 0;
      any = any || m;
      row[x + 1] = row[x] + m;
    }
  }
  if (!any) return 0;
  std::int64_t best = 0;
  std::vector<std::int64_t> column_prefix(kScreenHeight + 1);
  for (int X = 0; X + kFieldWidth <= kViewWidth; ++X) {
    const Cover cx = cover(std::int64_t{X} * 5, kFieldColumns, kColumnUnits, kScreenWidth);
    column_prefix[0] = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::int32_t* row = &prefix[static_cast<std::size_t>(y * (kScreenWidth + 1))];
      const std::uint8_t* m = &mask[static_cast<std::size_t>(y * kScreenWidth)];
      std::int64_t s = kColumnUnits * (row[cx.end_full] - row[cx.first_full]);
      if (cx.left >= 0 && m[cx.left]) s += cx.left_units;
      if (cx.right >= 0 && m[cx.right]) s += cx.right_units;
      column_prefix[static_cast<std::size_t>(y + 1)] = column_prefix[static_cast<std::size_t>(y)] + s;
    }
    // No placement at this column can do better than all of its rows.
    if (kRowUnits * column_prefix[kScreenHeight] <= best) continue;
    for (int Y = 0; Y + kFieldHeight <= kViewHeight; ++Y) {
      const Cover cy = cover(std::int64_t{Y} * 25, kFieldRows, kRowUnits, kScreenHeight);
      const auto at = [&](int y) {
        return column_prefix[static_cast<std::size_t>(y + 1)] - column_prefix[static_cast<std::size_t>(y)];
      };
      std::int64_t t = kRowUnits * (column_prefix[static_cast<std::size_t>(cy.end_full)] -
                                    column_prefix[static_cast<std::size_t>(cy.first_full)]);
      if (cy.left >= 0) t += cy.left_units * at(cy.left);
      if (cy.right >= 0) t += cy.right_units * at(cy.right);
      best = std::max(best, t);
    }
  }
  return static_cast<double>(best) / static_cast<double>(kFieldColumns * kFieldRows);
}

namespace {

// --- One point's memory ---------------------------------------------------------------------------------
// Times of the latest transitions, enough for every refresh of a second.
struct Times {
  static constexpr int kCapacity = 80;
  std::array<double, kCapacity> t{};
  int head = 0, size = 0;  // oldest at head

  void push(double when) {
    if (size == kCapacity) {
      head = (head + 1) % kCapacity;
      --size;
    }
    t[static_cast<std::size_t>((head + size) % kCapacity)] = when;
    ++size;
  }
  // Forgets the transitions at or before `when`.
  void expire(double when) {
    while (size > 0 && t[static_cast<std::size_t>(head)] <= when + kEpsilon) {
      head = (head + 1) % kCapacity;
      --size;
    }
  }
  void append_key(std::string& key) const {
    for (int i = 0; i < size; ++i) {
      const double v = t[static_cast<std::size_t>((head + i) % kCapacity)];
      key.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
};

// Luminance transitions with their hysteresis.
struct Luminance {
  bool primed = false;
  int direction = 0;         // of the last transition: +1 up, -1 down, 0 none yet
  double low = 0, high = 0;  // before the first transition: the extremes so far
  double extreme = 0;        // after it: the extreme reached since

  bool step(double v) {
    if (!primed) {
      primed = true;
      low = high = v;
      return false;
    }
    if (direction == 0) {
      low = std::min(low, v);
      high = std::max(high, v);
      if (v - low >= kLuminanceStep - kEpsilon && low < kDarkerBelow) return turn(+1, v);
      if (high - v >= kLuminanceStep - kEpsilon && v < kDarkerBelow) return turn(-1, v);
      return false;
    }
    if (direction > 0) {
      if (v > extreme) {
        extreme = v;
        return false;
      }
      if (extreme - v >= kLuminanceStep - kEpsilon && v < kDarkerBelow) return turn(-1, v);
      return false;
    }
    if (v < extreme) {
      extreme = v;
      return false;
    }
    if (v - extreme >= kLuminanceStep - kEpsilon && extreme < kDarkerBelow) return turn(+1, v);
    return false;
  }
  bool turn(int d, double v) {
    direction = d;
    extreme = v;
    return true;
  }
};

// Transitions to and from saturated red.
struct Red {
  bool primed = false;
  bool red = false;  // the state left was a saturated red
  Chromaticity from;

  bool step(const Chromaticity& c, bool is_red) {
    if (!primed) {
      primed = true;
      from = c;
      red = is_red;
      return false;
    }
    if ((is_red || red) && distance(from, c) > kRedChromaticityStep) {
      from = c;
      red = is_red;
      return true;
    }
    // Of the same kind as the state left: the transition would be measured from here.
    if (is_red == red) from = c;
    return false;
  }
};

struct Group {
  std::uint8_t index = 0;
  Luminance luminance;
  Red red;
  Times general_times, red_times;

  std::string key() const {
    std::string k;
    k.push_back(static_cast<char>(index));
    const auto put = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(luminance.primed);
    put(luminance.direction);
    put(luminance.low);
    put(luminance.high);
    put(luminance.extreme);
    put(red.primed);
    put(red.red);
    put(red.from.u);
    put(red.from.v);
    general_times.append_key(k);
    k.push_back('|');
    red_times.append_key(k);
    return k;
  }
};

struct Accumulated {
  Figures figures;
  double general_worst_transitions = 0, red_worst_transitions = 0;
  std::vector<int> colour_counts;
  bool pattern_seen = false;

  void window(FlashFigures& f, double& worst_transitions, int most_transitions, double share, double end) {
    f.flashes_per_second = std::max(f.flashes_per_second, most_transitions / 2.0);
    // The worst window: the largest flashing area, then the most transitions.
    if (share > f.field_share || (share == f.field_share && most_transitions > worst_transitions)) {
      f.field_share = share;
      worst_transitions = most_transitions;
      f.window_end = end;
    }
  }
  void pattern(const PatternFigures& p) {
    const auto score = [](const PatternFigures& q) {
      return std::make_tuple(q.high_contrast(), q.high_contrast() ? q.contrast : 0.0, q.pairs, q.contrast);
    };
    if (!pattern_seen || score(p) > score(figures.pattern)) figures.pattern = p;
    pattern_seen = true;
  }
  Figures result(double to) const {
    Figures f = figures;
    f.to = to;
    if (!colour_counts.empty()) {
      std::vector<int> sorted = colour_counts;
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                       sorted.end());
      f.colours = sorted[sorted.size() / 2];
    }
    return f;
  }
};

// Stripes along one line of luminance values: the positions where a new stripe begins.
void stripe_starts(const double* values, int count, int stride, std::vector<int>& starts) {
  starts.clear();
  Luminance stripes;
  for (int i = 0; i < count; ++i) {
    if (stripes.step(values[static_cast<std::ptrdiff_t>(i) * stride])) starts.push_back(i);
  }
}

// The most light/dark pairs within `span` values of a line, with their contrast.
PatternFigures line_pattern(const double* values, int count, int stride, int span, std::vector<int>& starts,
                            std::deque<int>& lows, std::deque<int>& highs) {
  PatternFigures best;
  stripe_starts(values, count, stride, starts);
  if (starts.size() < 2 * static_cast<std::size_t>(1)) return best;
  lows.clear();
  highs.clear();
  std::size_t first = 0, last = 0;  // stripe starts inside the span: [first, last)
  const auto at = [&](int i) { return values[static_cast<std::ptrdiff_t>(i) * stride]; };
  for (int end = 0; end < count; ++end) {
    while (!lows.empty() && at(lows.back()) >= at(end)) lows.pop_back();
    lows.push_back(end);
    while (!highs.empty() && at(highs.back()) <= at(end)) highs.pop_back();
    highs.push_back(end);
    const int begin = end - span + 1;
    if (begin < 0) continue;
    while (lows.front() < begin) lows.pop_front();
    while (highs.front() < begin) highs.pop_front();
    while (last < starts.size() && starts[last] <= end) ++last;
    while (first < last && starts[first] <= begin) ++first;
    // Boundaries strictly inside the span; stripes are one more.
    const int pairs = static_cast<int>(last - first + 1) / 2;
    const double lo = at(lows.front()), hi = at(highs.front());
    const double contrast = hi + lo > 0 ? (hi - lo) / (hi + lo) : 0;
    const bool high = pairs > kPatternPairsAllowed && contrast >= kPatternContrast;
    if (std::make_tuple(high, high ? contrast : 0.0, pairs, contrast) >
        std::make_tuple(best.high_contrast(), best.high_contrast() ? best.contrast : 0.0, best.pairs,
                        best.contrast)) {
      best.pairs = pairs;
      best.contrast = contrast;
    }
  }
  return best;
}

}  // namespace

struct Analyzer::Impl {
  bool started = false;
  std::array<std::uint8_t, kPixels> indexes{};
  std::vector<std::uint32_t> group_of = std::vector<std::uint32_t>(kPixels, 0);
  std::vector<Group> groups;
  std::vector<std::uint8_t> general_over, red_over;  // per group, at the last picture
  double general_share = 0, red_share = 0;
  bool regrouped = true;
  double last_compaction = 0;
  double last_pattern = -1e9;
  Accumulated part, run;

  // Per colour of the current picture.
  std::array<double, 256> lum{};
  std::array<Chromaticity, 256> chroma{};
  std::array<bool, 256> is_red{};

  // Pixels shown with other indexes than before: each group splits by its new index.
  void regroup(const platform::Frame& frame) {
    std::unordered_map<std::uint32_t, std::uint32_t> ids;
    std::vector<Group> next;
    for (int p = 0; p < kPixels; ++p) {
      const std::uint32_t key =
          group_of[static_cast<std::size_t>(p)] << 8 | frame.pixels[static_cast<std::size_t>(p)];
      auto [it, fresh] = ids.try_emplace(key, static_cast<std::uint32_t>(next.size()));
      if (fresh) {
        next.push_back(groups[group_of[static_cast<std::size_t>(p)]]);
        next.back().index = frame.pixels[static_cast<std::size_t>(p)];
      }
      group_of[static_cast<std::size_t>(p)] = it->second;
    }
    groups = std::move(next);
    indexes = frame.pixels;
    regrouped = true;
  }

  // Groups with one index and one memory are one from now on.
  void compact() {
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::uint32_t> renumber(groups.size());
    std::vector<Group> next;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      auto [it, fresh] = ids.try_emplace(groups[g].key(), static_cast<std::uint32_t>(next.size()));
      if (fresh) next.push_back(groups[g]);
      renumber[g] = it->second;
    }
    if (next.size() == groups.size()) return;
    for (auto& g : group_of) g = renumber[g];
    groups = std::move(next);
    regrouped = true;
  }

  double share_of(const std::vector<std::uint8_t>& over) {
    Mask mask{};
    for (int p = 0; p < kPixels; ++p)
      mask[static_cast<std::size_t>(p)] = over[group_of[static_cast<std::size_t>(p)]];
    return largest_field_share(mask);
  }

  void show(double t, const platform::Frame& frame) {
    for (std::size_t i = 0; i < 256; ++i) {
      const Linear c = linear(frame.dac[i]);
      lum[i] = relative_luminance(c);
      chroma[i] = chromaticity(c);
      is_red[i] = analysis::red_share(c) >= kRedShare;
    }
    if (!started) {
      started = true;
      groups.assign(256, Group{});
      for (std::size_t i = 0; i < 256; ++i) groups[i].index = static_cast<std::uint8_t>(i);
      for (int p = 0; p < kPixels; ++p)
        group_of[static_cast<std::size_t>(p)] = frame.pixels[static_cast<std::size_t>(p)];
      indexes = frame.pixels;
      last_compaction = t;
      part.figures.from = run.figures.from = t;
    } else if (frame.pixels != indexes) {
      regroup(frame);
    }
    if (t - last_compaction >= 1.0) {
      for (Group& g : groups) {
        g.general_times.expire(t - 1.0);
        g.red_times.expire(t - 1.0);
      }
      compact();
      last_compaction = t;
    }

    int most_general = 0, most_red = 0;
    std::vector<std::uint8_t> general_now(groups.size()), red_now(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      Group& group = groups[g];
      if (group.luminance.step(lum[group.index])) group.general_times.push(t);
      if (group.red.step(chroma[group.index], is_red[group.index])) group.red_times.push(t);
      group.general_times.expire(t - 1.0);
      group.red_times.expire(t - 1.0);
      most_general = std::max(most_general, group.general_times.size);
      most_red = std::max(most_red, group.red_times.size);
      general_now[g] = group.general_times.size > kTransitionsAllowed;
      red_now[g] = group.red_times.size > kTransitionsAllowed;
    }
    if (regrouped || general_now != general_over) {
      general_share = most_general > kTransitionsAllowed ? share_of(general_now) : 0;
      general_over = std::move(general_now);
    }
    if (regrouped || red_now != red_over) {
      red_share = most_red > kTransitionsAllowed ? share_of(red_now) : 0;
      red_over = std::move(red_now);
    }
    regrouped = false;
    for (Accumulated* a : {&part, &run}) {
      a->window(a->figures.general, a->general_worst_transitions, most_general, general_share, t);
      a->window(a->figures.red, a->red_worst_transitions, most_red, red_share, t);
    }
    if (t - last_pattern >= kPatternInterval - kEpsilon) {
      last_pattern = t;
      look_at_pattern(t, frame);
    }
  }

  void look_at_pattern(double t, const platform::Frame& frame) {
    std::vector<double> values(kPixels);
    std::array<bool, 256> used{};
    for (int p = 0; p < kPixels; ++p) {
      const std::uint8_t i = frame.pixels[static_cast<std::size_t>(p)];
      values[static_cast<std::size_t>(p)] = lum[i];
      used[i] = true;
    }
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < 256; ++i) {
      if (used[i]) {
        const platform::Rgb6 c = frame.dac[i];
        colours.push_back(static_cast<std::uint32_t>(c.r) << 12 | static_cast<std::uint32_t>(c.g) << 6 | c.b);
      }
    }
    std::sort(colours.begin(), colours.end());
    const int distinct = static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());

    // A field's width and height in source pixels, rounded up.
    constexpr int kSpanX = (kFieldWidth * kScreenWidth + kViewWidth - 1) / kViewWidth;
    constexpr int kSpanY = (kFieldHeight * kScreenHeight + kViewHeight - 1) / kViewHeight;
    std::vector<int> starts;
    std::deque<int> lows, highs;
    PatternFigures best;
    bool first = true;
    const auto consider = [&](const PatternFigures& p) {
      const auto score = [](const PatternFigures& q) {
        return std::make_tuple(q.high_contrast(), q.high_contrast() ? q.contrast : 0.0, q.pairs, q.contrast);
      };
      if (first || score(p) > score(best)) best = p;
      first = false;
    };
    for (int y = 0; y < kScreenHeight; ++y) {
      consider(line_pattern(&values[static_cast<std::size_t>(y * kScreenWidth)], kScreenWidth, 1, kSpanX,
                            starts, lows, highs));
    }
    for (int x = 0; x < kScreenWidth; ++x) {
      consider(line_pattern(&values[static_cast<std::size_t>(x)], kScreenHeight, kScreenWidth, kSpanY, starts,
                            lows, highs));
    }
    best.at = t;
    for (Accumulated* a : {&part, &run}) {
      a->pattern(best);
      a->colour_counts.push_back(distinct);
    }
  }
};

Analyzer::Analyzer() : impl_(std::make_unique<Impl>()) {}
Analyzer::~Analyzer() = default;

void Analyzer::show(double seconds, const platform::Frame& frame) {
  impl_->show(seconds, frame);
}

Figures Analyzer::cut(double seconds) {
  Figures f = impl_->part.result(seconds);
  impl_->part = Accumulated{};
  impl_->part.figures.from = seconds;
  return f;
}

Figures Analyzer::whole(double seconds) const {
  return impl_->run.result(seconds);
}

}  // namespace glimmora::analysis
