// The program's entry: on Windows a GUI program with a wide command line.
#include "ui/shell/entry_point.hpp"

#ifndef TOLVA_BASE_URL
#error "the build must name its release server (TOLVA_BASE_URL)"
#endif

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a DLL by name: only System32 is searched, so a
  // DLL planted beside the installer in Downloads is never picked up.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return tolva::ui::run_setup(0, nullptr, TOLVA_BASE_URL);
}
#else
int main(int argc, char** argv) { return tolva::ui::run_setup(argc, argv, TOLVA_BASE_URL); }
#endif
