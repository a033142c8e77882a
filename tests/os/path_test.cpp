#include "os/path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tolva::os {
namespace {

struct PathCase {
  std::string path;
  PathStyle style;
  std::size_t root;
  std::string parent;
  std::string last;
};

// Both styles on every system: the text rules don't ask the system anything.
TEST(PathTest, RootsPlainNamesAndTrailingSeparatorsSplitOneWay) {
  constexpr PathStyle kWin = PathStyle::Windows;
  constexpr PathStyle kPosix = PathStyle::Posix;
  const std::vector<PathCase> cases = {
      // Drive roots keep their separator; "C:" alone is the drive's working folder.
      {"C:\\", kWin, 3, "", ""},
      {"c:/", kWin, 3, "", ""},
      {"C:", kWin, 2, "", ""},
      {"C:\\Tolva.exe", kWin, 3, "C:\\", "Tolva.exe"},
      {"C:Tolva.exe", kWin, 2, "C:", "Tolva.exe"},
      {"C:\\Users\\me\\Tolva", kWin, 3, "C:\\Users\\me", "Tolva"},
      {"C:/Users/me/Tolva", kWin, 3, "C:/Users/me", "Tolva"},
      {"C:\\Users/me\\Tolva", kWin, 3, "C:\\Users/me", "Tolva"},
      // Network roots are the server and share together.
      {"\\\\server\\share", kWin, 14, "", ""},
      {"\\\\server\\share\\", kWin, 15, "", ""},
      {"\\\\server\\share\\Tolva", kWin, 15, "\\\\server\\share\\", "Tolva"},
      {"\\\\server\\share\\a\\Tolva", kWin, 15, "\\\\server\\share\\a", "Tolva"},
      {"\\\\server", kWin, 8, "", ""},
      // The working drive's root.
      {"\\Tolva", kWin, 1, "\\", "Tolva"},
      // Trailing and doubled separators are set aside.
      {"C:\\Tolva\\", kWin, 3, "C:\\", "Tolva"},
      {"C:\\a\\\\b\\\\", kWin, 3, "C:\\a", "b"},
      {"C:\\\\Tolva", kWin, 3, "C:\\", "Tolva"},
      // Plain names and relative paths.
      {"Tolva.exe", kWin, 0, "", "Tolva.exe"},
      {"app\\Tolva.exe", kWin, 0, "app", "Tolva.exe"},
      {"app\\", kWin, 0, "", "app"},
      {"", kWin, 0, "", ""},
      {"1:\\x", kWin, 0, "1:", "x"},
      // POSIX: one root, "/" the only separator.
      {"/", kPosix, 1, "", ""},
      {"/Tolva.exe", kPosix, 1, "/", "Tolva.exe"},
      {"/home/me/Tolva", kPosix, 1, "/home/me", "Tolva"},
      {"/home/me/", kPosix, 1, "/home", "me"},
      {"//home", kPosix, 1, "/", "home"},
      {"a//b", kPosix, 0, "a", "b"},
      {"Tolva.exe", kPosix, 0, "", "Tolva.exe"},
      {"C:\\Tolva", kPosix, 0, "", "C:\\Tolva"},
      {"", kPosix, 0, "", ""},
  };
  for (const PathCase& c : cases) {
    const char* style = c.style == kWin ? "windows" : "posix";
    EXPECT_EQ(root_length(c.path, c.style), c.root) << c.path << " " << style;
    EXPECT_EQ(parent_folder(c.path, c.style), c.parent) << c.path << " " << style;
    EXPECT_EQ(last_component(c.path, c.style), c.last) << c.path << " " << style;
  }
}

// Walking up always reaches the root and then stops.
TEST(PathTest, ParentsEndAtTheRoot) {
  for (const auto& [path, style, root, depth] : {std::tuple{"C:\\a\\b\\c", PathStyle::Windows, "C:\\", 4},
                                                 std::tuple{"\\\\s\\share\\a\\b", PathStyle::Windows, "\\\\s\\share\\", 3},
                                                 std::tuple{"/a/b/c", PathStyle::Posix, "/", 4}}) {
    std::string_view folder = path;
    std::string_view last;
    int steps = 0;
    while (!folder.empty() && steps < 10) {
      last = folder;
      folder = parent_folder(folder, style);
      ++steps;
    }
    EXPECT_EQ(last, root) << path;
    EXPECT_EQ(steps, depth) << path;
  }
}

}  // namespace
}  // namespace tolva::os
