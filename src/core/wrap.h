// Fixed-width integer helpers.
//
// The program's arithmetic is defined in 8-, 16- and 32-bit widths that wrap. Every wrap, truncating
// division and remainder goes through these helpers: the operands are widened to 64 bits (where no
// intermediate can overflow) and the result is narrowed with a modular conversion, which C++20 defines
// as two's complement. So there is no signed overflow anywhere, and each wrap is visible at its call.
#pragma once

#include <cstdint>

namespace glimmora {

using u8 = std::uint8_t;
using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;

// Narrowing, modulo 2^N.
constexpr u8 lo8(i64 v) {
  return static_cast<u8>(static_cast<std::uint64_t>(v));
}
constexpr i16 lo16(i64 v) {
  return static_cast<i16>(static_cast<std::uint64_t>(v));
}
constexpr u16 lo16u(i64 v) {
  return static_cast<u16>(static_cast<std::uint64_t>(v));
}
constexpr i32 lo32(i64 v) {
  return static_cast<i32>(static_cast<std::uint64_t>(v));
}

// 16-bit signed arithmetic, wrapping.
constexpr i16 add16(i64 a, i64 b) {
  return lo16(a + b);
}
constexpr i16 sub16(i64 a, i64 b) {
  return lo16(a - b);
}
constexpr i16 mul16(i16 a, i16 b) {
  return lo16(static_cast<i64>(a) * b);
}
// Truncating division and remainder with the sign of the dividend; -32768 / -1 wraps to -32768.
constexpr i16 div16(i16 a, i16 b) {
  return lo16(static_cast<i64>(a) / b);
}
constexpr i16 mod16(i16 a, i16 b) {
  return lo16(static_cast<i64>(a) % b);
}

// 32-bit signed arithmetic, wrapping.
constexpr i32 add32(i64 a, i64 b) {
  return lo32(a + b);
}
constexpr i32 sub32(i64 a, i64 b) {
  return lo32(a - b);
}
constexpr i32 mul32(i32 a, i32 b) {
  return lo32(static_cast<i64>(a) * b);
}
constexpr i32 div32(i32 a, i32 b) {
  return lo32(static_cast<i64>(a) / b);
}
constexpr i32 mod32(i32 a, i32 b) {
  return lo32(static_cast<i64>(a) % b);
}
// Left shift as a multiplication by 2^n, wrapping.
constexpr i32 shl32(i32 a, int n) {
  return lo32(static_cast<i64>(static_cast<std::uint64_t>(static_cast<u32>(a)) << n));
}

}  // namespace glimmora
