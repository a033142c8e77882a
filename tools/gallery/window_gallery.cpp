// Opens the real Setup window on one screen, in one theme, with the scene's
// clock stopped, for screenshots and the pixel check. Nothing is installed:
// the runs are stubs and the window closes itself after a few seconds.
//   window_gallery SCREEN light|dark|contrast [SECONDS_SHOWN [SCENE_TIME [LANGUAGE]]]
// "contrast" stands in for Windows' high-contrast mode with the system
// colours of its black theme.
// Screens: welcome repair confirm progress uninstalling failed uninstalled,
// and the slow and broken ones: waiting retrying stalled signin diskfull
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "install/early_release.hpp"
#include "scene/scene_textures.hpp"
#include "ui/window/app.hpp"
#include "ui/core/failure_advice.hpp"
#include "ui/window/screens.hpp"
#include "ui/shell/window_shell.hpp"
#include "ui/core/texts.hpp"
#include "ui/window/theme.hpp"

namespace {

using namespace tolva;

// Windows' "High Contrast Black": window, text, highlight and its text,
// button face, grey text, hot-light.
constexpr os::HighContrastColours kHighContrastBlack{.window = 0x000000,
                                                     .window_text = 0xFFFFFF,
                                                     .highlight = 0x1AEBFF,
                                                     .highlight_text = 0x000000,
                                                     .button_face = 0x000000,
                                                     .gray_text = 0x3FF23F,
                                                     .hotlight = 0xFFFF00};

// Holds one prepared App and shows it unchanged until its time is up. create() has to run before
// the other two methods: it fills in the texture pointer that frame() dereferences and the start
// time that wants_close() measures from. The TextureManager is borrowed, so it must outlive the
// drawing.
class Gallery final : public ui::WindowClient {
 public:
  Gallery(ui::App app, ui::Theme theme, double seconds_shown, double scene_time)
      : app_(std::move(app)), theme_(theme), seconds_shown_(seconds_shown), scene_time_(scene_time) {}

  void create(scene::TextureManager& textures, void* native_window) override {
    textures_ = &textures;
    app_.native_window = native_window;
    app_.textures = scene::load_scene_textures(textures);
    // Counted from here rather than from the constructor, so the time spent before the window
    // existed doesn't shorten the showing.
    started_ = std::chrono::steady_clock::now();
  }
  void frame() override {
    // The chosen theme is put in force before each drawing. High contrast goes through its own
    // call because it brings a set of colours along, and is skipped while it is already in force.
    if (theme_ == ui::Theme::HighContrast) {
      if (ui::theme_in_force() != ui::Theme::HighContrast) ui::set_high_contrast(kHighContrastBlack);
    } else {
      ui::set_theme_in_force(theme_);
    }
    // ImGui's NewFrame adds the frame's duration to this clock, so it has to be set back on each
    // frame; setting it once would let animations run on. The field is internal, hence
    // imgui_internal.h.
    ImGui::GetCurrentContext()->Time = scene_time_;
    ui::draw_frame(app_, *textures_);
  }
  bool wants_close() const override {
    return std::chrono::steady_clock::now() - started_ > std::chrono::duration<double>(seconds_shown_);
  }

 private:
  ui::App app_;
  ui::Theme theme_;
  double seconds_shown_;
  double scene_time_;
  scene::TextureManager* textures_ = nullptr;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCREEN light|dark|contrast [SECONDS_SHOWN [SCENE_TIME [LANGUAGE]]]\n", argv[0]);
    return 2;
  }
  const std::string screen = argv[1];
  const std::string theme_name = argv[2];
  const ui::Theme theme = theme_name == "dark"       ? ui::Theme::Dark
                          : theme_name == "contrast" ? ui::Theme::HighContrast
                                                     : ui::Theme::Light;
  const double shown = argc > 3 ? std::atof(argv[3]) : 4.0;
  const double scene_time = argc > 4 ? std::atof(argv[4]) : 0.0;
  if (argc > 5) ui::set_language(argv[5]);

  ui::RunMode mode = ui::RunMode::Install;
  if (screen == "repair") mode = ui::RunMode::Repair;
  if (screen == "confirm" || screen == "uninstalling" || screen == "uninstalled") mode = ui::RunMode::Uninstall;
  const std::string folder = "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tolva";
  auto state = std::make_shared<ui::SetupState>();
  ui::App app = ui::make_app(ui::RunStart{mode, mode == ui::RunMode::Install ? "" : folder},
                             "https://releases.tolva.test", state);
  app.options.folder_text = folder;
  const bool downloading = screen == "progress" || screen == "stalled";
  if (downloading || screen == "uninstalling" || screen == "waiting" || screen == "retrying") {
    app.status.kind = ui::StatusKind::Working;
  }
  // The line under the label from a history that ends at the scene's time.
  if (screen == "waiting") app.watch.restart(scene_time - 5.0, 0);
  if (screen == "retrying") {
    app.watch.restart(scene_time - 40.0, 0);
    state->note_retry(2, 3);
  }
  if (screen == "signin") {
    app.status = {ui::StatusKind::Failed,
                  "releases.tolva.test sent a release Setup can't verify: its signature doesn't match.",
                  ui::failure_advice({.kind = net::FailureKind::SignInPage})};
  }
  if (screen == "diskfull") {
    app.status = {ui::StatusKind::Failed,
                  "Couldn't create " + folder + "\\app\\" + std::string(40, 'a') +
                      ".partial\\Tolva.exe: There is not enough space on the disk. (os error 112)",
                  ui::failure_advice({.kind = net::FailureKind::DiskFull,
                                      .needed_bytes = 412'300'000,
                                      .free_bytes = 57'400'000})};
  }
  // The release found while the screen waited, as it shows beside the button.
  if (screen == "welcome" || screen == "repair") {
    install::FoundRelease found;
    found.live = {std::string(40, 'a'), "2.4.0"};
    found.files.total_size = 412'300'000;
    state->early = std::make_shared<install::EarlyRelease>(install::InstallJob{}, std::move(found));
  }
  if (screen == "uninstalled") app.status.kind = ui::StatusKind::Done;
  if (screen == "failed") {
    app.status = {ui::StatusKind::Failed,
                  "Couldn't download Tolva: releases.tolva.test sent a piece whose SHA-256 doesn't match "
                  "(3f1c…e2a0)."};
  }
  if (downloading) {
    state->publish_live_build({std::string(40, 'a'), "2.4.0"});
    state->progress.bytes_in_all = 412'300'000;
    state->progress.bytes_done = 161'700'000;
    // Four seconds at 1.5 MB a second, ending now or, stalled, five seconds ago.
    const double end = screen == "stalled" ? scene_time - 5.0 : scene_time;
    app.watch.restart(end - 5.0, 0);
    for (int second = 4; second >= 0; --second) {
      app.watch.observe({.now = end - second,
                         .done = 161'700'000 - static_cast<std::uint64_t>(second) * 1'500'000,
                         .in_all = 412'300'000});
    }
  }
  Gallery gallery(std::move(app), theme, shown, scene_time);
  const auto shown_ok = ui::run_window(ui::WindowSetup{std::string(ui::window_title(mode)), scene::window_icon()},
                                       gallery);
  if (!shown_ok) {
    std::fprintf(stderr, "%s\n", shown_ok.error().c_str());
    return 1;
  }
  return 0;
}
