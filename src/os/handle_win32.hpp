// A kernel object handle (process, thread, file, folder, token) that closes
// itself: every path out of a function lets go of what it opened.
#pragma once

#include <windows.h>

#include <utility>

namespace tolva::os {

class Handle {
 public:
  Handle() = default;
  // Both of Win32's "no handle" values are taken: CreateFileW's
  // INVALID_HANDLE_VALUE and everyone else's null.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace tolva::os
