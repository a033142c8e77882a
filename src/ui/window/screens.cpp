/*
 * Draws the whole window anew each frame from the state in App. draw_frame first polls the worker,
 * then paints the scene and panel, and draw_screen picks one screen from the status, the
 * other-account check and the run mode. Screens answer clicks by changing App: they start a run,
 * set the status or ask for the window to close. Because the screen is chosen before its buttons
 * are handled, a status set by a click shows on the next frame. Focus and accessibility frames
 * enclose draw_screen, since the controls register with both while they are drawn.
 */
#include "ui/window/screens.hpp"

#include <string>

#include "install/early_release.hpp"
#include "scene/scene_drawing.hpp"
#include "ui/access/access_model.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/focus.hpp"
#include "ui/window/fonts.hpp"
#include "ui/window/install_controls.hpp"
#include "ui/window/pixel_grid.hpp"
#include "ui/core/progress_label.hpp"
#include "ui/core/texts.hpp"
#include "ui/window/theme.hpp"

namespace tolva::ui {
namespace {

constexpr float kContentSide = 32.0f;
constexpr float kContentGap = 20.0f;
constexpr float kWelcomeGap = 14.0f;
constexpr float kMessageGap = 4.0f;
constexpr float kMessageButtonGap = 8.0f;
constexpr float kAdviceGap = 8.0f;

std::string other_account_description(RunMode mode, const os::OtherAccount& accounts) {
  return tr(mode == RunMode::Uninstall ? Text::OtherAccountUninstall : Text::OtherAccountInstall,
            {{"signed_in", accounts.signed_in}, {"running_as", accounts.running_as}});
}

// Takes screen coordinates, as content rectangles do, not an offset within the window.
void set_cursor(ImVec2 position) { ImGui::GetCurrentWindow()->DC.CursorPos = position; }

// Serves both install and repair; repair changes the wording and locks the folder row. It runs on
// every frame the screen is up, so begin_early_release has to bear repeated calls.
void welcome_screen(App& app, const ImRect& content) {
  begin_early_release(app);
  const bool repair = app.mode == RunMode::Repair;
  heading_block(tr(repair ? Text::RepairHeading : Text::WelcomeHeading),
                tr(Text::WelcomeDescription, {{"server", app.server}}));
  ImGui::Dummy(ImVec2(0, kWelcomeGap));
  set_cursor(ImVec2(content.Min.x, ImGui::GetCursorScreenPos().y));
  folder_row(content.Max.x, app.options, repair, app.native_window);

  // The bottom row is measured up from the content's end, so it stays put however many lines the
  // description takes.
  const float row_top = content.Max.y - kControlHeight;
  set_cursor(ImVec2(content.Min.x, row_top + (kControlHeight - kCheckboxHeight) * 0.5f));
  shortcut_checkbox(app.options);
  const std::string_view label = tr(repair ? Text::RepairButton : Text::InstallButton);
  // Worked out ahead of the button because the release line is placed to end just left of it. It
  // relies on button() being as wide as its label plus kButtonPadding.
  const float button_left = content.Max.x - (text_width(label, kBodyTextSize) + kButtonPadding);
  // The release the button would install, once it is found: beside the
  // button, read out once when it comes and with the screen after.
  if (app.state->early) {
    if (const auto found = app.state->early->summary()) {
      const std::string line = early_release_label(found->live, found->total_size);
      // The font is built at pixel size and scaled back when drawn: at a display scale of 2, 28 *
      // 0.5 gives 14 points.
      const float line_height = body_font()->FontSize * ImGui::GetIO().FontGlobalScale;
      set_cursor(ImVec2(button_left - ImGui::GetStyle().ItemSpacing.x - text_width(line, kBodyTextSize),
                        row_top + (kControlHeight - line_height) * 0.5f));
      live_label(line);
    }
  }
  set_cursor(ImVec2(button_left, row_top));
  if (button(label, true).clicked) start_run(app);
}

// In this and the other button rows here, the button named for EscapeButton is the one that closes
// the window, never the one that starts something.
void confirm_screen(App& app, const ImRect& content) {
  heading_block(tr(Text::ConfirmHeading), tr(Text::ConfirmDescription, {{"server", app.server}}));
  const RowClicks clicks = button_row(content, tr(Text::UninstallButton), tr(Text::KeepButton), EscapeButton::Secondary);
  if (clicks.primary) {
    start_run(app);
  } else if (clicks.secondary) {
    app.close_requested = true;
  }
}

// Shown instead of the welcome and confirm screens: nothing is written for
// an account that isn't the signed-in one.
void other_account_screen(App& app, const ImRect& content) {
  // Needs other_account to be set; draw_screen checks that before coming here.
  const os::OtherAccount& accounts = *app.other_account;
  heading_block(tr(Text::OtherAccountHeading, {{"running_as", accounts.running_as}}),
                other_account_description(app.mode, accounts));
  const std::string start_label = tr(Text::StartAsButton, {{"signed_in", accounts.signed_in}});
  const bool can_start = static_cast<bool>(app.actions.start_as_signed_in);
  // Without a start action, Close is the only button and therefore the primary one, which is why
  // the closing test at the end looks at a different click in each case.
  const RowClicks clicks = can_start ? button_row(content, start_label, tr(Text::CloseButton), EscapeButton::Secondary)
                                     : button_row(content, tr(Text::CloseButton), std::nullopt, EscapeButton::Primary);
  if (can_start && clicks.primary) {
    if (auto started = app.actions.start_as_signed_in(); !started) {
      const text::Failure failure = text::failure(
          text::Row::Failed, Text::StartAsFailed,
          {text::arg("signed_in", accounts.signed_in), text::arg("reason", started.error())});
      // The window stays open and the next frame shows the failure screen. Trying again from there
      // leads back here while other_account is still set.
      app.status = {StatusKind::Failed, failure.shown()};
      app.last_result = install::RunResult::failed(failure);
      return;
    }
    // Handed over: the Setup now started is the one whose run counts.
    app.last_result = install::RunResult::done();
    app.close_requested = true;
  } else if (can_start ? clicks.secondary : clicks.primary) {
    app.close_requested = true;
  }
}

// The muted line under the label: still trying, or how far and how long.
void watch_line(App& app) {
  const SetupState& state = *app.state;
  const double now = ImGui::GetTime();
  // A run not seen before restarts the watch at the present time and retry count, so a second
  // attempt doesn't carry on from the first one's figures.
  if (app.runs_watched != app.runs_started) {
    app.runs_watched = app.runs_started;
    app.watch.restart(now, state.retries.load());
  }
  const std::uint64_t retries = state.retries.load();
  // The worker may be changing these values meanwhile. Each is loaded on its own, so together they
  // aren't a snapshot of a single moment.
  app.watch.observe({.now = now,
                     .done = state.progress.bytes_done.load(),
                     .in_all = state.progress.bytes_in_all.load(),
                     .retries = retries,
                     .next_attempt = state.next_attempt.load(),
                     .attempts = state.attempts.load()});
  const std::string line = app.watch.line(app.server);
  // Returns before the gap is added, so an empty line takes no space.
  if (line.empty()) return;
  ImGui::Dummy(ImVec2(0, kHeadingGap));
  if (app.watch.waiting()) {
    live_label(line);
  } else {
    muted_label(line);
  }
}

void install_progress_screen(App& app, const scene::TextureManager& textures, const ImRect& content) {
  heading_block(tr(Text::MovingInHeading), progress_label(*app.state, app.server));
  watch_line(app);
  const std::uint64_t done = app.state->progress.bytes_done.load();
  const std::uint64_t in_all = app.state->progress.bytes_in_all.load();
  // The total is zero until it is known, and the bar then stays empty instead of dividing by zero.
  // With 30 of 120 bytes done the fraction is 0.25.
  const float fraction = in_all == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(in_all);
  const ProgressPlace place = progress_bar(content, fraction);
  scene::draw_walker(*ImGui::GetWindowDrawList(), textures, app.textures.walker, place.bar, place.fill_end,
                     ImGui::GetTime());
}

void failure_screen(App& app, const ImRect& content) {
  screen_heading(tr(Text::FailedHeading));
  ImGui::Dummy(ImVec2(0, kMessageGap));
  const float top = ImGui::GetCursorScreenPos().y;
  // What is left between the heading and the button row: in a 640-point window the content ends at
  // 620, so a top of 400 leaves 620 - 36 - 8 - 400 = 176. The minimum of 1 matters because
  // BeginChild reads zero and negative sizes as relative to the space left.
  const float height = ImMax(content.Max.y - kControlHeight - kMessageButtonGap - top, 1.0f);
  set_cursor(ImVec2(content.Min.x, top));
  // A long message scrolls inside this child instead of running under the buttons.
  ImGui::BeginChild("##message", ImVec2(content.GetWidth(), height), false);
  // The child starts without the root window's wrap position, so it sets its own; 0 wraps at the
  // child's right edge.
  ImGui::PushTextWrapPos(0.0f);
  muted_label(app.status.message);
  if (!app.status.advice.empty()) {
    ImGui::Dummy(ImVec2(0, kAdviceGap));
    advice_label(app.status.advice);
  }
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  const RowClicks clicks = button_row(content, tr(Text::TryAgainButton), tr(Text::CloseButton), EscapeButton::Secondary);
  if (clicks.primary) {
    // Only clears the failure, advice included, and starts no run. The idle screen returns and its
    // button has to be pressed again.
    app.status = {StatusKind::Idle, {}};
  } else if (clicks.secondary) {
    app.close_requested = true;
  }
}

void uninstalled_screen(App& app, const ImRect& content) {
  screen_heading(tr(Text::UninstalledHeading));
  if (button_row(content, tr(Text::CloseButton), std::nullopt, EscapeButton::Primary).primary) app.close_requested = true;
}

// Which screen a frame shows, for focus to know when one opens.
int screen_of(const App& app) {
  // Packs three values into one number: kind 2, mode 1 and another account give 16 + 2 + 1 = 19.
  // Numbers stay distinct while RunMode's values are 0 to 3; a 4 would add 8 and collide with the
  // next kind.
  return static_cast<int>(app.status.kind) * 8 + static_cast<int>(app.mode) * 2 + (app.other_account ? 1 : 0);
}

void draw_screen(App& app, const scene::TextureManager& textures, const ImRect& content) {
  switch (app.status.kind) {
    case StatusKind::Idle:
      // Tested before the mode, so another account replaces the confirm screen as well as the
      // welcome screen.
      if (app.other_account) {
        other_account_screen(app, content);
      } else if (app.mode == RunMode::Uninstall) {
        confirm_screen(app, content);
      } else {
        welcome_screen(app, content);
      }
      break;
    case StatusKind::Working:
      if (app.mode == RunMode::Uninstall) {
        heading_block(tr(Text::PackingUpHeading), tr(Text::RemovingDescription));
      } else {
        install_progress_screen(app, textures, content);
      }
      break;
    case StatusKind::Failed: failure_screen(app, content); break;
    case StatusKind::Done: uninstalled_screen(app, content); break;
  }
}

}  // namespace

ImRect content_rectangle(ImVec2 window_size) {
  // A window of 768 by 640 gets content from 32 to 736 across and down to 620.
  return ImRect(ImVec2(kContentSide, scene::kSceneHeight + kContentGap),
                ImVec2(window_size.x - kContentSide, window_size.y - kContentGap));
}

void draw_frame(App& app, const scene::TextureManager& textures) {
  if (app.face == Face::Passive) passive_frame(app, ImGui::GetTime());
  // Comes before any drawing, so a result collected here already decides which screen this frame
  // shows.
  poll_worker(app);

  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  constexpr ImGuiWindowFlags kRootFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                          ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin("##setup", nullptr, kRootFlags);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Affects only shapes added to the list afterwards, so it precedes all painting.
  use_pixel_fringe(painter);

  scene::draw_scene(painter, ImVec2(0, 0), textures, app.textures, ImGui::GetTime());
  const Palette& colours = palette();
  // Painted after the scene to cover anything of it below kSceneHeight; the hairline then goes
  // over the seam.
  painter.AddRectFilled(ImVec2(0, scene::kSceneHeight), size, colours.surface);
  draw_hairline(painter, 0, size.x, scene::kSceneHeight, colours.line);

  const ImRect content = content_rectangle(size);
  // Lines of text return to the content's left edge and wrap at its right.
  ImGui::Indent(content.Min.x);
  set_cursor(content.Min);
  ImGui::PushTextWrapPos(content.Max.x);
  // Takes the screen's number before draw_screen, where a click may change the status; focus then
  // sees the new screen open on the next frame.
  begin_focus_frame(screen_of(app));
  begin_access_frame();
  draw_screen(app, textures, content);
  end_access_frame();
  end_focus_frame();
  ImGui::PopTextWrapPos();
  ImGui::Unindent(content.Min.x);
  ImGui::End();
}

}  // namespace tolva::ui
