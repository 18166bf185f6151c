// The test program's operator new: plain malloc, counted, so that tests can show that a piece of code
// allocates nothing.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Initialized at compile time, so allocations made by constructors of other globals are counted
// correctly.
std::atomic<std::uint64_t> g_allocations{0};

void* allocate(std::size_t size) {
  // Counted before malloc is tried, so a failed attempt counts too.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for a failure here; asking for one byte avoids
  // that.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

std::uint64_t glimmora::testing::allocations() {
  return g_allocations.load(std::memory_order_relaxed);
}

__attribute__((noinline)) void* operator new(std::size_t size) {
  return allocate(size);
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
  return allocate(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  std::free(p);
}
// The size is not needed: free knows the block. Each form of delete must end in free, because the
// memory came from malloc.
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// Counts for itself instead of calling allocate, which throws: this form reports failure by
// returning null.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
// Called when a constructor throws after a nothrow new.
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
