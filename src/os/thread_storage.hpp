// Every thread_local of the program is declared through TOLVA_THREAD_LOCAL,
// which refuses a type with a destructor. The Windows toolchain (mingw-w64,
// posix threads, static) emulates thread_local: each thread's copy is a heap
// block that winpthreads frees at thread end before the destructors of
// thread_local objects run, so such a destructor reads freed memory and frees
// whatever it finds there. Per-thread state that needs cleaning up lives on
// its thread's stack instead. tests/support/thread_local_check.sh keeps every
// declaration going through here.
#pragma once

#include <type_traits>

#define TOLVA_THREAD_LOCAL(type, name)                                                         \
  thread_local type name;                                                                      \
  static_assert(std::is_trivially_destructible_v<type>, "a thread_local can't have a destructor: " \
                                                        "the Windows toolchain frees its storage first")
