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

}  // namespace tolva::os
