// The real window under Wine, read and driven through its UI Automation
// provider as a client would: WM_GETOBJECT for UI Automation's root, then
// the fragments by Navigate, their properties and their patterns, and the
// screen checked to react. Wine's client side can't reach a provider from
// another process, so the client here lives in the window's own process and
// acts on the window's thread between frames, as UI Automation's COM
// threading would. Prints each screen's tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/wide_text_win32.hpp"
#include "scene/scene_textures.hpp"
#include "support/temp_folder.hpp"
#include "ui/window/app.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/screens.hpp"
#include "ui/shell/uia_calls_win32.hpp"
#include "ui/shell/window_shell.hpp"

namespace tolva::ui {
namespace {

using Result = std::expected<void, std::string>;
using LaunchResult = std::expected<void, text::Message>;

// A COM reference that lets go by itself.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* raw) : raw_(raw) {}
  Ref(const Ref& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  Ref& operator=(Ref other) {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Ref() {
    if (raw_ != nullptr) raw_->Release();
  }
  T* operator->() const { return raw_; }
  T* get() const { return raw_; }
  T** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

// ---- What the window handed over and raised, seen through the table of UI
// Automation calls; each call then goes on to the system's own.

struct Raised {
  std::string what;     // "event 20005", "property 30005", "structure", "notification"
  std::string element;  // the element's Name
  std::string words;    // a notification's words
};

struct Recording {
  UiaCalls system = system_uia_calls();
  Ref<IRawElementProviderSimple> handed_over;
  std::vector<Raised> raised;
  bool notifications = true;
};
Recording* g_recording = nullptr;

std::string narrow(const wchar_t* text) { return text == nullptr ? std::string() : os::wide_to_utf8(text).value_or(""); }

std::string name_of(IRawElementProviderSimple* element) {
  VARIANT name;
  VariantInit(&name);
  if (element == nullptr || FAILED(element->GetPropertyValue(UIA_NamePropertyId, &name)) || name.vt != VT_BSTR) {
    return {};
  }
  std::string out = narrow(name.bstrVal);
  VariantClear(&name);
  return out;
}

UiaCalls recording_calls(bool notifications) {
  UiaCalls calls{};
  calls.return_provider = [](HWND window, WPARAM w, LPARAM l, IRawElementProviderSimple* provider) {
    if (provider != nullptr) {
      provider->AddRef();
      g_recording->handed_over = Ref<IRawElementProviderSimple>(provider);
    }
    return g_recording->system.return_provider(window, w, l, provider);
  };
  calls.clients_listening = [] { return TRUE; };
  calls.raise_event = [](IRawElementProviderSimple* element, EVENTID id) {
    g_recording->raised.push_back({"event " + std::to_string(id), name_of(element), {}});
    return g_recording->system.raise_event(element, id);
  };
  calls.raise_property_changed = [](IRawElementProviderSimple* element, PROPERTYID id, VARIANT before, VARIANT now) {
    g_recording->raised.push_back({"property " + std::to_string(id), name_of(element), {}});
    return g_recording->system.raise_property_changed(element, id, before, now);
  };
  calls.raise_structure_changed = [](IRawElementProviderSimple* element, uia::StructureChangeType type, int* id,
                                     int length) {
    g_recording->raised.push_back({"structure", name_of(element), {}});
    const auto system = g_recording->system.raise_structure_changed;
    return system != nullptr ? system(element, type, id, length) : S_OK;
  };
  if (notifications) {
    calls.raise_notification = [](IRawElementProviderSimple* element, uia::NotificationKind, uia::NotificationProcessing,
                                  BSTR words, BSTR) -> HRESULT {
      g_recording->raised.push_back({"notification", name_of(element), narrow(words)});
      return S_OK;
    };
  }
  calls.disconnect = [](IRawElementProviderSimple* element) { return g_recording->system.disconnect(element); };
  return calls;
}

// Puts the recording table in for one test and the system's back after it.
class RecordedCalls {
 public:
  explicit RecordedCalls(bool notifications) {
    g_recording = &recording_;
    uia_calls() = recording_calls(notifications);
  }
  ~RecordedCalls() {
    uia_calls() = recording_.system;
    g_recording = nullptr;
  }
  Recording& operator*() { return recording_; }
  Recording* operator->() { return &recording_; }

 private:
  Recording recording_;
};

bool was_raised(const std::vector<Raised>& raised, std::string_view what, std::string_view element) {
  return std::any_of(raised.begin(), raised.end(),
                     [&](const Raised& r) { return r.what == what && r.element == element; });
}

// ---- The client's side: the tree through the provider interfaces.

using Fragment = Ref<IRawElementProviderFragment>;

Ref<IRawElementProviderSimple> simple(const Fragment& fragment) {
  Ref<IRawElementProviderSimple> out;
  if (fragment) fragment->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(out.out()));
  return out;
}

VARIANT property(const Fragment& fragment, PROPERTYID id) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(simple(fragment)->GetPropertyValue(id, &value), S_OK);
  return value;
}

std::string text_property(const Fragment& fragment, PROPERTYID id) {
  VARIANT value = property(fragment, id);
  const std::string out = value.vt == VT_BSTR ? narrow(value.bstrVal) : std::string();
  VariantClear(&value);
  return out;
}

int int_property(const Fragment& fragment, PROPERTYID id) {
  VARIANT value = property(fragment, id);
  return value.vt == VT_I4 ? value.lVal : -1;
}

bool bool_property(const Fragment& fragment, PROPERTYID id) {
  VARIANT value = property(fragment, id);
  return value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
}

template <class Pattern>
Ref<Pattern> pattern(const Fragment& fragment, PATTERNID id, const GUID& iid) {
  Ref<IUnknown> provider;
  Ref<Pattern> out;
  if (SUCCEEDED(simple(fragment)->GetPatternProvider(id, provider.out())) && provider) {
    provider->QueryInterface(iid, reinterpret_cast<void**>(out.out()));
  }
  return out;
}

std::vector<Fragment> children(IRawElementProviderFragmentRoot* root) {
  Ref<IRawElementProviderFragment> as_fragment;
  root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(as_fragment.out()));
  std::vector<Fragment> out;
  Fragment child;
  as_fragment->Navigate(NavigateDirection_FirstChild, child.out());
  while (child) {
    out.push_back(child);
    Fragment next;
    child->Navigate(NavigateDirection_NextSibling, next.out());
    child = next;
  }
  return out;
}

Fragment find(IRawElementProviderFragmentRoot* root, std::string_view name) {
  for (const Fragment& child : children(root)) {
    if (text_property(child, UIA_NamePropertyId) == name) return child;
  }
  return {};
}

std::string control_type_name(int type) {
  switch (type) {
    case uia::kButtonControl: return "button";
    case uia::kCheckBoxControl: return "checkbox";
    case uia::kEditControl: return "edit";
    case uia::kProgressBarControl: return "progressbar";
    case uia::kTextControl: return "text";
    default: return "type " + std::to_string(type);
  }
}

// One line a fragment: control type, name, automation id, states, pattern,
// size in pixels.
std::string describe(const Fragment& fragment) {
  std::string line = control_type_name(int_property(fragment, UIA_ControlTypePropertyId)) + " \"" +
                     text_property(fragment, UIA_NamePropertyId) + "\"";
  const std::string automation_id = text_property(fragment, UIA_AutomationIdPropertyId);
  if (!automation_id.empty()) line += " id=" + automation_id;
  const int heading = int_property(fragment, UIA_HeadingLevelPropertyId);
  if (heading > uia::kHeadingLevelNone) line += " heading=" + std::to_string(heading - uia::kHeadingLevelNone);
  if (!bool_property(fragment, UIA_IsEnabledPropertyId)) line += " disabled";
  if (bool_property(fragment, UIA_IsKeyboardFocusablePropertyId)) line += " focusable";
  if (bool_property(fragment, UIA_HasKeyboardFocusPropertyId)) line += " focused";
  if (int_property(fragment, UIA_LiveSettingPropertyId) == uia::LiveSetting_Polite) line += " live";
  if (pattern<uia::InvokeProvider>(fragment, UIA_InvokePatternId, uia::kInvokeProviderId)) line += " [invoke]";
  if (auto toggle = pattern<uia::ToggleProvider>(fragment, UIA_TogglePatternId, uia::kToggleProviderId)) {
    uia::ToggleState state{};
    toggle->get_ToggleState(&state);
    line += state == uia::ToggleState_On ? " [toggle on]" : " [toggle off]";
  }
  if (auto value = pattern<uia::ValueProvider>(fragment, UIA_ValuePatternId, uia::kValueProviderId)) {
    BSTR text = nullptr;
    BOOL read_only = FALSE;
    value->get_Value(&text);
    value->get_IsReadOnly(&read_only);
    line += " [value \"" + narrow(text) + "\"" + (read_only ? " read-only]" : "]");
    SysFreeString(text);
  }
  if (auto range = pattern<uia::RangeValueProvider>(fragment, UIA_RangeValuePatternId, uia::kRangeValueProviderId)) {
    double value = 0, minimum = 0, maximum = 0;
    range->get_Value(&value);
    range->get_Minimum(&minimum);
    range->get_Maximum(&maximum);
    char text[64];
    std::snprintf(text, sizeof text, " [range %.2f of %.0f..%.0f]", value, minimum, maximum);
    line += text;
  }
  UiaRect rect{};
  fragment->get_BoundingRectangle(&rect);
  line += " " + std::to_string(static_cast<int>(rect.width)) + "x" + std::to_string(static_cast<int>(rect.height));
  return line;
}

std::string tree(IRawElementProviderFragmentRoot* root) {
  Ref<IRawElementProviderSimple> as_simple;
  root->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(as_simple.out()));
  std::string out = "window \"" + name_of(as_simple.get()) + "\"\n";
  for (const Fragment& child : children(root)) out += "  " + describe(child) + "\n";
  return out;
}

void print_tree(std::string_view screen, IRawElementProviderFragmentRoot* root) {
  std::printf("== UI Automation tree: %.*s\n%s", static_cast<int>(screen.size()), screen.data(), tree(root).c_str());
  std::fflush(stdout);
}

// ---- The real window, with a client that acts between its frames.

// A step runs after each frame until it says it is done; the window closes
// after the last one, or when the steps take too many frames.
using Step = std::function<bool()>;

class ScriptedWindow final : public WindowClient {
 public:
  ScriptedWindow(App app, std::vector<Step> steps) : app_(std::move(app)), steps_(std::move(steps)) {}

  void create(scene::TextureManager& textures, void* native_window) override {
    textures_ = &textures;
    window_ = static_cast<HWND>(native_window);
    app_.native_window = native_window;
    app_.textures = scene::load_scene_textures(textures);
  }
  void frame() override {
    draw_frame(app_, *textures_);
    ++frames_;
    if (done() || frames_ > kFrameBudget) return;
    if (steps_[step_]()) ++step_;
  }
  bool wants_close() const override { return app_.close_requested || done() || frames_ > kFrameBudget; }

  App& app() { return app_; }
  HWND window() const { return window_; }
  bool done() const { return step_ == steps_.size(); }
  std::size_t step() const { return step_; }
  int frames() const { return frames_; }

 private:
  static constexpr int kFrameBudget = 1000;  // about a minute
  App app_;
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  int frames_ = 0;
  scene::TextureManager* textures_ = nullptr;
  HWND window_ = nullptr;
};

App make_window_app(RunMode mode, const std::string& folder) {
  App app = make_app(RunStart{mode, mode == RunMode::Install ? std::string() : folder}, "https://127.0.0.1:9/",
                     std::make_shared<SetupState>());
  if (mode == RunMode::Install) app.options.folder_text = folder;
  app.actions.launch = [](const std::string&) -> LaunchResult { return {}; };
  return app;
}

// Asks the window for UI Automation's root as UI Automation does, and takes
// the provider it handed over.
Ref<IRawElementProviderFragmentRoot> root_of(HWND window, Recording& recording) {
  Ref<IRawElementProviderFragmentRoot> root;
  const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, uia::kRootObjectId);
  EXPECT_NE(answer, 0) << "the window doesn't serve UI Automation";
  if (recording.handed_over) {
    recording.handed_over->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(root.out()));
  }
  return root;
}

Result run(ScriptedWindow& window) {
  return run_window(WindowSetup{std::string(window_title(window.app().mode)), scene::window_icon()}, window);
}

TEST(WindowAutomation, InstallThroughPatternsAlone) {
  RecordedCalls recording(true);
  testing::TempFolder folders;
  const std::string first_folder = (folders.path() / "Tolva").string();
  const std::string chosen_folder = (folders.path() / "Chosen" / "Tolva").string();
  App app = make_window_app(RunMode::Install, first_folder);

  // The install moves its counters in steps and fails once told to.
  std::shared_ptr<SetupState> state = app.state;
  std::atomic<bool> finish{false};
  std::string installed_to;
  bool installed_with_shortcut = true;
  app.actions.install = [&, state](const install::InstallJob& job) -> std::expected<void, text::Failure> {
    installed_to = job.install_folder;
    installed_with_shortcut = job.desktop_shortcut;
    state->publish_live_build({std::string(40, 'a'), "3.1.0"});
    state->progress.bytes_in_all = 20'000'000;
    for (std::uint64_t done = 0; done <= 20'000'000 && !finish; done += 1'000'000) {
      state->progress.bytes_done = done;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::unexpected(text::failure(text::Row::Unreachable, "Couldn't reach 127.0.0.1:9: the connection was refused."));
  };

  Ref<IRawElementProviderFragmentRoot> root;
  Fragment install_button;
  std::vector<double> progress_seen;
  ScriptedWindow* self = nullptr;
  // Events of a frame are raised after it, so a step that looks at them
  // comes a frame after the one that looks at the screen.
  std::vector<Step> steps = {
      [&] { return self->frames() >= 3; },
      // Welcome: the tree, then a new folder, the shortcut off and the
      // focus on the checkbox, through the patterns.
      [&] {
        root = root_of(self->window(), *recording);
        if (!root) return false;
        print_tree("welcome", root.get());
        const std::string welcome = tree(root.get());
        EXPECT_NE(welcome.find("text \"Welcome to Tolva\" heading=1 live"), std::string::npos) << welcome;
        EXPECT_NE(welcome.find("edit \"Install in\" focusable [value \"" + first_folder + "\"]"), std::string::npos)
            << welcome;
        EXPECT_NE(welcome.find("checkbox \"Add a desktop shortcut\" focusable [toggle on]"), std::string::npos);
        // The screen opens with its primary button focused, for Enter.
        EXPECT_NE(welcome.find("button \"Install Tolva\" focusable focused [invoke]"), std::string::npos)
            << welcome;

        install_button = find(root.get(), "Install Tolva");
        UiaRect rect{};
        EXPECT_EQ(install_button->get_BoundingRectangle(&rect), S_OK);
        RECT client{};
        GetClientRect(self->window(), &client);
        POINT origin{0, 0};
        ClientToScreen(self->window(), &origin);
        // In screen pixels: the button's bottom right is the content's, in
        // the window's lower right.
        EXPECT_GT(rect.left, origin.x + client.right / 2);
        EXPECT_LT(rect.left + rect.width, origin.x + client.right);
        EXPECT_GT(rect.top, origin.y + client.bottom * 3 / 4);
        // A hit test there finds it.
        Fragment hit;
        EXPECT_EQ(root->ElementProviderFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2, hit.out()),
                  S_OK);
        EXPECT_EQ(text_property(hit, UIA_NamePropertyId), "Install Tolva");

        auto field = pattern<uia::ValueProvider>(find(root.get(), "Install in"), UIA_ValuePatternId,
                                                 uia::kValueProviderId);
        EXPECT_EQ(field->SetValue(os::utf8_to_wide(chosen_folder).value().c_str()), S_OK);
        const Fragment checkbox = find(root.get(), "Add a desktop shortcut");
        EXPECT_EQ(pattern<uia::ToggleProvider>(checkbox, UIA_TogglePatternId, uia::kToggleProviderId)->Toggle(), S_OK);
        EXPECT_EQ(checkbox->SetFocus(), S_OK);
        // Text has no pattern to act through.
        EXPECT_FALSE(pattern<uia::InvokeProvider>(find(root.get(), "Welcome to Tolva"), UIA_InvokePatternId,
                                                  uia::kInvokeProviderId));
        recording->raised.clear();
        return true;
      },
      // The next frame shows the new folder, the box unticked and focused,
      // and says so to listening clients.
      [&] {
        const std::string welcome = tree(root.get());
        EXPECT_NE(welcome.find("edit \"Install in\" focusable [value \"" + chosen_folder + "\"]"), std::string::npos)
            << welcome;
        EXPECT_NE(welcome.find("checkbox \"Add a desktop shortcut\" focusable focused [toggle off]"),
                  std::string::npos)
            << welcome;
        Fragment focused;
        root->GetFocus(focused.out());
        EXPECT_EQ(text_property(focused, UIA_NamePropertyId), "Add a desktop shortcut");
        return true;
      },
      [&] {
        const auto& raised = recording->raised;
        EXPECT_TRUE(was_raised(raised, "event " + std::to_string(uia::kFocusChangedEvent), "Add a desktop shortcut"));
        EXPECT_TRUE(was_raised(raised, "property " + std::to_string(UIA_ToggleToggleStatePropertyId),
                               "Add a desktop shortcut"));
        EXPECT_TRUE(was_raised(raised, "property " + std::to_string(UIA_ValueValuePropertyId), "Install in"));
        recording->raised.clear();
        EXPECT_EQ(pattern<uia::InvokeProvider>(install_button, UIA_InvokePatternId, uia::kInvokeProviderId)->Invoke(),
                  S_OK);
        return true;
      },
      // The progress screen: the bar's value rises to the end.
      [&] {
        Fragment bar = find(root.get(), std::string("Download progress"));
        if (!bar) return false;
        if (progress_seen.empty()) {
          // The button of the last screen is gone, and says so.
          VARIANT name;
          EXPECT_EQ(simple(install_button)->GetPropertyValue(UIA_NamePropertyId, &name), uia::kElementNotAvailable);
          EXPECT_EQ(text_property(bar, UIA_AutomationIdPropertyId), "download-progress");
        }
        double value = 0;
        pattern<uia::RangeValueProvider>(bar, UIA_RangeValuePatternId, uia::kRangeValueProviderId)->get_Value(&value);
        if (progress_seen.empty() || value != progress_seen.back()) progress_seen.push_back(value);
        if (progress_seen.size() == 4) print_tree("progress", root.get());
        if (value < 1.0) return false;
        finish = true;
        return true;
      },
      // The failure screen reads out its message.
      [&] {
        if (!find(root.get(), "Try again")) return false;
        print_tree("failure", root.get());
        const std::string failure = tree(root.get());
        EXPECT_NE(failure.find("text \"That didn't work\" heading=1 live"), std::string::npos) << failure;
        EXPECT_NE(failure.find("text \"Couldn't reach 127.0.0.1:9: the connection was refused.\" live"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(pattern<uia::InvokeProvider>(find(root.get(), "Try again"), UIA_InvokePatternId,
                                               uia::kInvokeProviderId)
                      ->Invoke(),
                  S_OK);
        return true;
      },
      // "Try again": the welcome screen with the choices kept.
      [&] {
        if (!find(root.get(), "Install Tolva")) return false;
        const std::string welcome = tree(root.get());
        EXPECT_NE(welcome.find("[value \"" + chosen_folder + "\"]"), std::string::npos) << welcome;
        EXPECT_NE(welcome.find("[toggle off]"), std::string::npos) << welcome;
        return true;
      },
  };
  ScriptedWindow window(std::move(app), std::move(steps));
  self = &window;
  ASSERT_TRUE(run(window));
  EXPECT_TRUE(window.done()) << "stopped at step " << window.step();
  finish = true;
  window.app().state->worker.wait_and_drop();

  EXPECT_EQ(installed_to, chosen_folder);
  EXPECT_FALSE(installed_with_shortcut);
  ASSERT_GE(progress_seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(progress_seen.begin(), progress_seen.end()));
  EXPECT_EQ(progress_seen.back(), 1.0);

  // What listening clients were told: each screen's words as a notification,
  // the progress by tenths, and the structure at each new screen.
  std::vector<std::string> said;
  int structures = 0;
  for (const Raised& r : recording->raised) {
    if (r.what == "notification") said.push_back(r.words);
    if (r.what == "structure") ++structures;
  }
  EXPECT_GE(structures, 3);
  const auto said_text = [&](std::string_view words) { return std::find(said.begin(), said.end(), words) != said.end(); };
  EXPECT_TRUE(said_text("Welcome to Tolva\nA shared workspace for coding agents. Setup downloads the newest Tolva "
                        "from 127.0.0.1:9 and gets it ready."));
  EXPECT_TRUE(said_text("That didn't work\nCouldn't reach 127.0.0.1:9: the connection was refused."));
  EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                          [](const std::string& words) { return words.starts_with("Moving in…\n"); }));
  // The progress at a new tenth each time, up to the end; not at every frame.
  std::vector<int> percents;
  for (const std::string& words : said) {
    if (words.starts_with("Download progress ")) percents.push_back(std::stoi(words.substr(18)));
  }
  std::printf("progress read out: ");
  for (int percent : percents) std::printf("%d%% ", percent);
  std::printf("(values seen: %zu)\n", progress_seen.size());
  ASSERT_GE(percents.size(), 3u);
  for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i] / 10, percents[i - 1] / 10);
  EXPECT_EQ(percents.back(), 100);
}

TEST(WindowAutomation, UninstallThroughPatternsWithLiveRegions) {
  // As on systems without notifications: the words are live regions.
  RecordedCalls recording(false);
  testing::TempFolder folder;
  App app = make_window_app(RunMode::Uninstall, folder.string());
  int uninstalls = 0;
  app.actions.uninstall = [&](const install::UninstallJob&) -> std::expected<void, text::Failure> {
    ++uninstalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return {};
  };

  Ref<IRawElementProviderFragmentRoot> root;
  ScriptedWindow* self = nullptr;
  std::vector<Step> steps = {
      [&] { return self->frames() >= 3; },
      [&] {
        root = root_of(self->window(), *recording);
        if (!root) return false;
        print_tree("confirm", root.get());
        const std::vector<Fragment> controls = children(root.get());
        if (controls.size() != 4) {
          ADD_FAILURE() << tree(root.get());
          return true;
        }
        // In reading order: "Keep Tolva" left of "Uninstall", though the row
        // is drawn from its right end.
        EXPECT_EQ(text_property(controls[2], UIA_NamePropertyId), "Keep Tolva");
        EXPECT_EQ(text_property(controls[3], UIA_NamePropertyId), "Uninstall");
        // The way back up and along.
        Fragment parent, previous;
        controls[3]->Navigate(NavigateDirection_Parent, parent.out());
        EXPECT_TRUE(parent);
        controls[3]->Navigate(NavigateDirection_PreviousSibling, previous.out());
        EXPECT_EQ(text_property(previous, UIA_NamePropertyId), "Keep Tolva");
        EXPECT_TRUE(was_raised(recording->raised, "event " + std::to_string(uia::kLiveRegionChangedEvent),
                               "Uninstall Tolva?"));
        EXPECT_EQ(pattern<uia::InvokeProvider>(controls[3], UIA_InvokePatternId, uia::kInvokeProviderId)->Invoke(),
                  S_OK);
        EXPECT_TRUE(was_raised(recording->raised, "event " + std::to_string(uia::kInvokedEvent), "Uninstall"));
        return true;
      },
      [&] { return static_cast<bool>(find(root.get(), "Close")); },
      [&] {
        print_tree("uninstalled", root.get());
        EXPECT_TRUE(was_raised(recording->raised, "event " + std::to_string(uia::kLiveRegionChangedEvent),
                               "Tolva was uninstalled. See you soon!"));
        EXPECT_EQ(pattern<uia::InvokeProvider>(find(root.get(), "Close"), UIA_InvokePatternId, uia::kInvokeProviderId)
                      ->Invoke(),
                  S_OK);
        return true;
      },
      // "Close" closes the window in the next frame, before this step ends.
      [&] { return false; },
  };
  ScriptedWindow window(std::move(app), std::move(steps));
  self = &window;
  ASSERT_TRUE(run(window));
  EXPECT_EQ(uninstalls, 1);
  EXPECT_TRUE(window.app().close_requested);
  EXPECT_EQ(window.step(), 4u);
  // Once the window has gone, what a client still holds says so.
  Ref<IRawElementProviderSimple> held;
  root->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(held.out()));
  VARIANT name;
  EXPECT_EQ(held->GetPropertyValue(UIA_NamePropertyId, &name), uia::kElementNotAvailable);
}

}  // namespace
}  // namespace tolva::ui
