// What a language costs the window at start: the atlas built with its
// glyphs (and, for Chinese, Japanese and Korean, the system font read for
// them), the first frame, the atlas's size and the process's peak memory.
// One language a run, so that the peak is that language's alone.
//   language_start [TAG]   (default: en)
#include <chrono>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "process_usage.hpp"
#include "support/headless_window.hpp"
#include "ui/core/texts.hpp"

// Memory in use now, after the start: Linux's resident set; Windows' private
// commit charge, the private bytes (which Wine reports only this way).
double current_mib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS_EX memory{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                            sizeof memory)) {
    return 0;
  }
  return static_cast<double>(memory.PagefileUsage) / (1024.0 * 1024.0);
#else
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#endif
}

int main(int argc, char** argv) {
  using namespace tolva;
  const std::string tag = argc > 1 ? argv[1] : "en";
  ui::set_language(tag);
  auto state = std::make_shared<ui::SetupState>();
  ui::App app = ui::make_app(ui::RunStart{ui::RunMode::Install, ""}, "https://127.0.0.1:9", state);
  app.options.folder_text = "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tolva";
  const auto start = std::chrono::steady_clock::now();
  testing::HeadlessWindow window(std::move(app));
  window.frame();
  const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const bench::ProcessUsage usage = bench::process_usage();
  std::printf("%-8s start %6.1f ms, atlas %4dx%-4d (%5.0f KiB), %3d glyphs, now %6.1f MiB, peak %6.1f MiB\n",
              std::string(ui::current_language()).c_str(), ms, atlas.TexWidth, atlas.TexHeight,
              atlas.TexWidth * atlas.TexHeight / 1024.0, ui::body_font()->Glyphs.Size, current_mib(),
              usage.peak_mib);
  return 0;
}
