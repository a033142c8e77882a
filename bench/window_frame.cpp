// What one frame of the Setup window costs the processor before any
// renderer: the scene, the panel and a screen laid out and turned into draw
// lists, as the shell does 15.6 times a second while the window is idle.
//   window_frame [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/headless_window.hpp"

int main(int argc, char** argv) {
  using namespace tolva;
  const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
  auto state = std::make_shared<ui::SetupState>();
  for (const char* screen : {"welcome", "progress"}) {
    ui::App app = ui::make_app(ui::RunStart{ui::RunMode::Install, ""}, "https://127.0.0.1:9", state);
    app.options.folder_text = "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tolva";
    if (std::string_view(screen) == "progress") {
      app.status.kind = ui::StatusKind::Working;
      state->publish_live_build({std::string(40, 'a'), "2.4.0"});
      state->progress.bytes_in_all = 400'000'000;
      state->progress.bytes_done = 123'456'789;
    }
    testing::HeadlessWindow window(std::move(app));
    window.frames(10);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) window.frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double per_frame = seconds / frames;
    std::printf("%-9s %.1f us a frame: %.3f %% of a core at 15.6 frames a second\n", screen, per_frame * 1e6,
                per_frame * 15.625 * 100);
  }
  return 0;
}
