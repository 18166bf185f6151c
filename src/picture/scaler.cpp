#include "picture/scaler.h"

#include <algorithm>
#include <cstring>

namespace glimmora::picture {

using platform::kScreenHeight;
using platform::kScreenWidth;

std::vector<Tap> axis_taps(int source, int target, picture::ScaleMode mode) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(target, 0)));
  if (source <= 0 || target <= 0) return taps;
  const std::int64_t src = source;
  const std::int64_t dst = target;
  if (mode == picture::ScaleMode::Nearest) {
    for (std::int64_t x = 0; x < dst; ++x) {
      const auto s = static_cast<std::uint16_t>(std::min((2 * x + 1) * src / (2 * dst), src - 1));
      taps[static_cast<std::size_t>(x)] = Tap{s, s, 0};
    }
    return taps;
  }
  // Bilinear over the source enlarged k times by repetition (k = 1 for smooth). The centre of output
  // pixel x lies at u = (x + 1/2) * m / dst - 1/2 in pixels of the enlarged axis of m = src * k
  // pixels; u = num / den exactly.
  const std::int64_t k = mode == picture::ScaleMode::Sharp ? std::max<std::int64_t>(1, dst / src) : 1;
  const std::int64_t m = src * k;
  const std::int64_t den = 2 * dst;
  for (std::int64_t x = 0; x < dst; ++x) {
    const std::int64_t num = (2 * x + 1) * m - dst;
    std::int64_t i0 = 0;
    std::int64_t w = 0;
    if (num > 0) {
      i0 = num / den;
      w = ((num % den) * 256 + dst) / den;  // rounded to the nearest 1/256
      if (i0 >= m - 1) {
        i0 = m - 1;
        w = 0;
      }
    }
    auto s0 = static_cast<std::uint16_t>(i0 / k);
    auto s1 = static_cast<std::uint16_t>((i0 + 1) / k);
    if (s0 == s1 || w == 0) {
      s1 = s0;
      w = 0;
    } else if (w == 256) {
      s0 = s1;
      w = 0;
    }
    taps[static_cast<std::size_t>(x)] = Tap{s0, s1, static_cast<std::uint16_t>(w)};
  }
  return taps;
}

void build_lut(const std::array<platform::Rgb6, 256>& dac, const PixelLayout& layout, Lut& lut) {
  for (std::size_t i = 0; i < 256; ++i) {
    const platform::Rgb8 c = platform::expand6(dac[i]);
    lut[i] = static_cast<std::uint32_t>(c.r) << layout.red_shift |
             static_cast<std::uint32_t>(c.g) << layout.green_shift |
             static_cast<std::uint32_t>(c.b) << layout.blue_shift | layout.opaque;
  }
}

namespace {

// out = mix(a, b, w) for n pixels. Written byte by byte in 16-bit arithmetic, which compilers turn
// into wide vector code (the 32-bit mix() needs 32-bit multiplies, which many vector units lack).
// The AVX2 clones are left out under ThreadSanitizer: the resolver that picks a clone runs while the
// program is being loaded, and the sanitizer's instrumentation of it crashes there. Windows programs
// have no such resolvers (they are an ELF feature, "ifunc"): there the plain code alone is built.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
void mix_rows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t n,
              std::uint32_t w) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const auto wb = static_cast<std::uint16_t>(w);
  const auto wa = static_cast<std::uint16_t>(256 - w);
  for (std::size_t i = 0; i < n * 4; ++i) {
    const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(pa[i] * wa) +
                                                static_cast<std::uint16_t>(pb[i] * wb) + 128);
    po[i] = static_cast<std::uint8_t>(sum >> 8);
  }
}

}  // namespace

void Scaler::set_geometry(int width, int height, picture::ScaleMode mode) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = axis_taps(kScreenWidth, width_, mode);
  const std::vector<Tap> rows = axis_taps(kScreenHeight, height_, mode);

  row_runs_.clear();
  used_rows_.assign(kScreenHeight, 0);
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows[static_cast<std::size_t>(y)];
    if (!row_runs_.empty() && row_runs_.back().tap == t) {
      ++row_runs_.back().count;
    } else {
      row_runs_.push_back(RowRun{t, y, 1});
    }
    used_rows_[t.s0] = 1;
    used_rows_[t.s1] = 1;
  }

  span_.fill(0);
  for (std::size_t x = 0; x < columns_.size(); ++x)
    span_[columns_[x].s0 + 1u] = static_cast<std::uint16_t>(x + 1);
  longest_span_ = 0;
  for (std::size_t s = 1; s < span_.size(); ++s) {
    span_[s] = std::max(span_[s], span_[s - 1]);  // empty spans start where the one before ended
    longest_span_ = std::max(longest_span_, span_[s] - span_[s - 1]);
  }
  pixels_ = nullptr;

  mixed_x_.clear();
  mixed_s0_.clear();
  mixed_w_.clear();
  mixed_v_.clear();
  for (std::size_t x = 0; x < columns_.size(); ++x) {
    const Tap& t = columns_[x];
    if (t.w == 0) continue;
    mixed_x_.push_back(static_cast<std::uint16_t>(x));
    mixed_s0_.push_back(t.s0);
    for (int c = 0; c < 4; ++c) {
      mixed_w_.push_back(static_cast<std::uint8_t>(t.w));
      mixed_v_.push_back(static_cast<std::uint8_t>(256 - t.w));
    }
  }
  gathered_a_.assign(mixed_x_.size(), 0);
  gathered_b_.assign(mixed_x_.size(), 0);
  mixed_out_.assign(mixed_x_.size(), 0);

  slots_.assign(2 * (static_cast<std::size_t>(width_) + kFillWidth), 0);
  slot_row_ = {-1, -1};
}

namespace {

// One source row, filled into its spans: each source pixel's colour at span[s], kFillWidth columns at
// once (the next pixel overwrites what lies beyond; the row has room for the overshoot). Every span
// must be at most kFillWidth long.
template <int kFillWidth>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
void fill_short_spans(const std::uint8_t* src, const Lut& lut, const std::uint16_t* span, std::uint32_t* out) {
  for (std::size_t s = 0; s < kScreenWidth; ++s) {
    const std::uint32_t v = lut[src[s]];
    std::uint32_t* o = out + span[s];
    for (int i = 0; i < kFillWidth; ++i) o[i] = v;
  }
}

// out = (a * v + b * w + 128) >> 8 byte by byte, each byte with its own weights (w + v = 256).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
void mix_bytes(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* v, const std::uint8_t* w,
               std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(a[i] * v[i]) +
                                                static_cast<std::uint16_t>(b[i] * w[i]) + 128);
    out[i] = static_cast<std::uint8_t>(sum >> 8);
  }
}

}  // namespace

void Scaler::build_row(int source_row, std::uint32_t* out, const Lut& lut) {
  const std::uint8_t* src = pixels_ + static_cast<std::size_t>(source_row) * kScreenWidth;
  if (longest_span_ <= kFillWidth) {
    fill_short_spans<kFillWidth>(src, lut, span_.data(), out);
  } else {
    for (std::size_t s = 0; s < kScreenWidth; ++s) {
      const std::uint32_t v = lut[src[s]];
      for (std::size_t x = span_[s]; x < span_[s + 1]; ++x) out[x] = v;
    }
  }
  const std::size_t n = mixed_x_.size();
  if (n == 0) return;
  // The columns between two source pixels: both colours gathered, mixed side by side, put in place.
  std::uint32_t* a = gathered_a_.data();
  std::uint32_t* b = gathered_b_.data();
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = lut[src[mixed_s0_[i]]];
    b[i] = lut[src[mixed_s0_[i] + 1u]];
  }
  std::uint32_t* m = mixed_out_.data();
  mix_bytes(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b),
            mixed_v_.data(), mixed_w_.data(), reinterpret_cast<std::uint8_t*>(m), 4 * n);
  for (std::size_t i = 0; i < n; ++i) out[mixed_x_[i]] = m[i];
}

const std::uint32_t* Scaler::row(int source_row, const Lut& lut) {
  const auto w = static_cast<std::size_t>(width_);
  for (int i = 0; i < 2; ++i) {
    if (slot_row_[static_cast<std::size_t>(i)] == source_row) {
      next_slot_ = 1 - i;
      return slots_.data() + static_cast<std::size_t>(i) * (w + kFillWidth);
    }
  }
  const int i = next_slot_;
  std::uint32_t* out = slots_.data() + static_cast<std::size_t>(i) * (w + kFillWidth);
  build_row(source_row, out, lut);
  slot_row_[static_cast<std::size_t>(i)] = source_row;
  next_slot_ = 1 - i;
  return out;
}

void Scaler::render(const Lut& lut, std::uint32_t* out, std::size_t pitch) {
  render_rows(lut, out, pitch, 0, height_);
}

void Scaler::render_rows(const Lut& lut, std::uint32_t* out, std::size_t pitch, int first_row, int end_row) {
  const auto w = static_cast<std::size_t>(width_);
  const std::size_t bytes = w * sizeof(std::uint32_t);
  slot_row_ = {-1, -1};
  for (const RowRun& run : row_runs_) {
    const int begin = std::max(run.first, first_row);
    const int end = std::min(run.first + run.count, end_row);
    if (begin >= end) continue;
    std::uint32_t* first = out + static_cast<std::size_t>(begin - first_row) * pitch;
    const std::uint32_t* from;
    if (run.tap.w == 0) {
      from = row(run.tap.s0, lut);
    } else {
      const std::uint32_t* a = row(run.tap.s0, lut);
      const std::uint32_t* b = row(run.tap.s1, lut);
      mix_rows(a, b, first, w, run.tap.w);
      from = first;
    }
    for (int i = from == first ? 1 : 0; i < end - begin; ++i) {
      std::memcpy(first + static_cast<std::size_t>(i) * pitch, from, bytes);
    }
  }
}

namespace {

// Output positions 0..out-1, of which [first, first + length) show the picture, onto source positions
// 0..source-1; `source` (none) outside the picture.
std::vector<std::uint16_t> index_axis(int out, int first, int length, int source) {
  std::vector<std::uint16_t> map(static_cast<std::size_t>(std::max(out, 0)),
                                 static_cast<std::uint16_t>(source));
  const std::vector<Tap> taps = axis_taps(source, length, ScaleMode::Nearest);
  for (int offset = 0; offset < length; ++offset) {
    const int i = first + offset;
    if (i < 0 || i >= out) continue;
    map[static_cast<std::size_t>(i)] = taps[static_cast<std::size_t>(offset)].s0;
  }
  return map;
}

}  // namespace

IndexScaler::IndexScaler(int width, int height, const Rect& picture)
    : width_(width),
      height_(height),
      identity_(width == kScreenWidth && height == kScreenHeight &&
                picture == Rect{0, 0, kScreenWidth, kScreenHeight}),
      columns_(index_axis(width, picture.x, picture.width, kScreenWidth)),
      rows_(index_axis(height, picture.y, picture.height, kScreenHeight)) {}

void IndexScaler::scale(const std::uint8_t* source, std::uint8_t* destination) const {
  const auto width = static_cast<std::size_t>(width_);
  if (identity_) {
    std::memcpy(destination, source, width * static_cast<std::size_t>(height_));
    return;
  }
  int previous = -1;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = destination + static_cast<std::size_t>(y) * width;
    const int sy = rows_[static_cast<std::size_t>(y)];
    if (sy == kScreenHeight) {
      std::memset(row, 0, width);
    } else if (sy == previous) {
      std::memcpy(row, row - width, width);  // the same source row as the row above
    } else {
      const std::uint8_t* in = source + static_cast<std::size_t>(sy) * kScreenWidth;
      for (std::size_t x = 0; x < width; ++x) {
        const int sx = columns_[x];
        row[x] = sx == kScreenWidth ? 0 : in[sx];
      }
    }
    previous = sy;
  }
}

}  // namespace glimmora::picture
