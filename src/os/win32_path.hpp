// Paths handed to Win32 calls: UTF-16, and in long-path form when absolute.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolva::os {

// "C:\x" becomes "\\?\C:\x" and "\\server\share" "\\?\UNC\server\share", so
// that paths beyond the classic limit work; such paths are taken literally, so
// a path with "/" or "." or ".." components is left as it is for Windows to
// normalise. nullopt when the text is not valid UTF-8.
std::optional<std::wstring> win32_path(std::string_view path);

// The same path without the long-path prefix, for calls that don't take it:
// "\\?\UNC\server\share\x" is "\\server\share\x" (dropping only "\\?\" would
// leave a path relative to the working folder), "\\?\C:\x" is "C:\x". Any
// other path comes back as it is.
std::u16string without_long_path_prefix(std::u16string path);

}  // namespace tolva::os
