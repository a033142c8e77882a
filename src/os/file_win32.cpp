#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include "os/file.hpp"
#include "os/handle_win32.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {
namespace {

// FILE_SHARE_DELETE lets others rename the file as well as delete it while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name itself, never a link's target; only a regular file on a disk.
std::expected<File, OsError> open_with(const std::string& path, DWORD access, DWORD disposition,
                                      SECURITY_ATTRIBUTES* security = nullptr) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  HANDLE handle = CreateFileW(wide->c_str(), access, kShareAll, security, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  File file = File::from_handle(handle);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag))) {
    return std::unexpected(not_a_file_error());
  }
  return file;
}

}  // namespace

File File::from_handle(void* handle) { return File(handle); }

std::expected<std::optional<File>, OsError> File::hold_lock(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  // A file whose deletion is pending (its last holder has just let go)
  // refuses every open for a moment; one that refuses for longer is not a
  // holder's but a stale file this user can't open (another user's, or made
  // read-only), and is removed once so that the lock is made afresh.
  constexpr auto kPendingDeletion = std::chrono::milliseconds(2000);
  constexpr auto kPause = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + kPendingDeletion;
  bool cleared = false;
  while (true) {
    // No sharing at all: a second open fails until this handle is closed, and
    // the file goes with the last handle. The name itself, never a link's target.
    HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                    FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      File file(handle);
      FILE_ATTRIBUTE_TAG_INFO tag{};
      if (GetFileType(handle) != FILE_TYPE_DISK ||
          !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
          (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        // A link at the name: opened as the link, it goes with this handle.
        if (cleared) return std::unexpected(not_a_file_error());
        cleared = true;
        continue;
      }
      return std::optional<File>(std::move(file));
    }
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return std::optional<File>();
    if (code != ERROR_ACCESS_DENIED) return std::unexpected(error_from_code(code));
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return std::unexpected(error_from_code(code));
    }
    if (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kPause);
      continue;
    }
    if (cleared) return std::unexpected(error_from_code(code));
    cleared = true;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesW(wide->c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!DeleteFileW(wide->c_str()) && GetLastError() == ERROR_SHARING_VIOLATION) return std::optional<File>();
  }
}

void File::release_lock(const std::string&) { close(); }

std::optional<File> File::adopt_lock(std::uint64_t handle, const std::string& path) {
  if (handle == 0 || handle > 0xFFFFFFFFu) return std::nullopt;
  HANDLE held = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
  BY_HANDLE_FILE_INFORMATION held_info{};
  if (GetFileType(held) != FILE_TYPE_DISK || !GetFileInformationByHandle(held, &held_info)) return std::nullopt;
  // Opened for no access at all, which the lock's sharing mode doesn't refuse,
  // to compare the two files' identities.
  const auto wide = win32_path(path);
  if (!wide) return std::nullopt;
  const Handle named(
      CreateFileW(wide->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!named) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION named_info{};
  const bool same = GetFileInformationByHandle(named.get(), &named_info) &&
                    held_info.dwVolumeSerialNumber == named_info.dwVolumeSerialNumber &&
                    held_info.nFileIndexHigh == named_info.nFileIndexHigh &&
                    held_info.nFileIndexLow == named_info.nFileIndexLow;
  if (!same) return std::nullopt;
  // Not passed on again to whatever this process starts.
  SetHandleInformation(held, HANDLE_FLAG_INHERIT, 0);
  return File(held);
}

// The flag lets a child started with handle inheritance receive the handle under the same value,
// which is what adopt_lock takes there. It stays set on this handle afterwards.
std::expected<std::uint64_t, OsError> File::inheritable_handle() const {
  if (handle_ == nullptr || !SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return std::unexpected(last_error());
  }
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle_));
}

File::~File() { close(); }

// With null left in the source, its destructor closes nothing.
File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a File to itself would close the handle it is meant to keep.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

std::expected<File, OsError> File::create(const std::string& path) {
  return open_with(path, GENERIC_WRITE, CREATE_ALWAYS);
}

std::expected<File, OsError> File::create_new(const std::string& path) {
  // CREATE_NEW fails if the name is taken, leaving what is there untouched.
  return open_with(path, GENERIC_WRITE, CREATE_NEW);
}

std::expected<File, OsError> File::create_new_private(const std::string& path) {
  // A protected list that grants this user everything and no one else
  // anything: nothing is inherited from the folder.
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return std::unexpected(last_error());
  const Handle token(opened);
  alignas(TOKEN_USER) char user_buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, user_buffer, sizeof user_buffer, &size)) {
    return std::unexpected(last_error());
  }
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user_buffer)->User.Sid, &sid)) {
    return std::unexpected(last_error());
  }
  const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return std::unexpected(last_error());
  }
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  auto file = open_with(path, GENERIC_WRITE, CREATE_NEW, &security);
  LocalFree(descriptor);
  return file;
}

std::expected<File, OsError> File::open_for_writing(const std::string& path) {
  return open_with(path, GENERIC_WRITE, OPEN_EXISTING);
}

std::expected<std::uint32_t, OsError> File::link_count() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_, &info)) return std::unexpected(last_error());
  return info.nNumberOfLinks;
}

std::expected<std::uint64_t, OsError> File::length() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<File, OsError> File::open_for_reading(const std::string& path) {
  return open_with(path, GENERIC_READ, OPEN_EXISTING);
}

std::expected<void, OsError> File::set_length(std::uint64_t length) {
  // Sets the length directly, without moving the file position as SetEndOfFile would require. A
  // longer file is cut off at the new end.
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &info, sizeof info)) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<std::size_t, OsError> File::write_at(std::span<const char> data, std::uint64_t offset) const {
  // The offset travels in the OVERLAPPED record; the handle's own position is
  // neither read nor relied on, so concurrent writers don't disturb each other.
  OVERLAPPED at{};
  // The 64-bit offset is split into two halves: 6 GiB, 0x180000000, gives Offset 0x80000000 and
  // OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // WriteFile counts in a DWORD, so a larger span is cut to 4294967295 bytes. The return value
  // tells write_all_at where to go on.
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max()));
  DWORD written = 0;
  if (!WriteFile(handle_, data.data(), chunk, &written, &at)) return std::unexpected(last_error());
  return written;
}

// Without an OVERLAPPED record the read starts at the handle's position and advances it. At the
// end of the file ReadFile succeeds with 0 bytes, which ends read_all.
std::expected<std::size_t, OsError> File::read(std::span<char> buffer) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (!ReadFile(handle_, buffer.data(), chunk, &got, nullptr)) return std::unexpected(last_error());
  return got;
}

// On a synchronous handle such as these, Windows moves the file position even for a read at an
// offset, so a later read doesn't continue from where the previous read stopped.
std::expected<std::size_t, OsError> File::read_at(std::span<char> buffer, std::uint64_t offset) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (!ReadFile(handle_, buffer.data(), chunk, &got, &at)) {
    // A positioned read at or past the end fails rather than reading nothing.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(last_error());
  }
  return got;
}

// FlushFileBuffers needs a handle with write access, so this fails on a file from
// open_for_reading.
std::expected<void, OsError> File::flush() {
  if (!FlushFileBuffers(handle_)) return std::unexpected(last_error());
  return {};
}

// Resetting to null makes a second close harmless, including the one the destructor makes after an
// explicit close.
void File::close() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

bool File::is_open() const { return handle_ != nullptr; }

std::expected<void, OsError> create_directories(const std::string& path) {
  // Mostly the folder is there already: one look instead of one call a level.
  if (const auto whole = win32_path(path)) {
    const DWORD attributes = GetFileAttributesW(whole->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  }
  // Walk down from the top, creating what is missing; a component that
  // exists as a file makes the final check fail.
  std::size_t start = 0;
  if (path.starts_with("\\\\")) {
    // \\server\share itself can't be created: begin after it.
    const std::size_t server_end = path.find('\\', 2);
    start = server_end == std::string::npos ? path.size() : path.find('\\', server_end + 1);
    if (start == std::string::npos) start = path.size();
  } else if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  }
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start + 1);
    if (end == std::string::npos) end = path.size();
    const auto wide = win32_path(path.substr(0, end));
    if (!wide) return std::unexpected(invalid_name_error());
    if (!CreateDirectoryW(wide->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(last_error());
    }
    start = end;
  }
  const auto wide = win32_path(path);
  const DWORD attributes = wide ? GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  return {};
}

}  // namespace tolva::os
