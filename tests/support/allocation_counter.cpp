/*
 * Replaces the program's global operator new and delete so that each block's requested size is
 * added to a live total and taken off again when it is freed. The peak follows the live total
 * upwards until a reset brings it back down. Under an address or thread sanitizer the replacements
 * are left out, and counting_allocations() tells tests that the totals mean nothing.
 */
#include "support/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVA_SANITIZED 1
#endif
#endif

namespace tolva::testing {
namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

}  // namespace

#ifdef TOLVA_SANITIZED
bool counting_allocations() { return false; }
#else
bool counting_allocations() { return true; }
#endif
std::size_t live_allocated_bytes() { return live.load(); }
std::size_t peak_allocated_bytes() { return peak.load(); }
void reset_allocation_peak() { peak = live.load(); }

}  // namespace tolva::testing

#ifndef TOLVA_SANITIZED
namespace {

// Each block carries its size in front, in a header as aligned as malloc's.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// A request for 100 bytes with a 16-byte header takes 116 from malloc, adds 100 to the live total
// and returns the address 16 bytes in. On failure nothing is counted.
void* counted(std::size_t size) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = tolva::testing::live += size;
  std::size_t seen = tolva::testing::peak.load();
  // A failed exchange loads the current peak into `seen`, so the loop ends once this thread's
  // total is stored or another thread has stored one at least as high.
  while (now > seen && !tolva::testing::peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}

void uncounted(void* pointer) noexcept {
  if (pointer == nullptr) return;
  // Steps back to the address malloc gave; free() accepts no other. The size must be read before
  // the block is released.
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  tolva::testing::live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void* counted_or_throw(std::size_t size) {
  void* pointer = counted(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* pointer) noexcept { uncounted(pointer); }
void operator delete[](void* pointer) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { uncounted(pointer); }
#endif
