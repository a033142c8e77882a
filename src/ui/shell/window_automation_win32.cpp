/*
 * Answers UI Automation's questions about the window from the list accessible_nodes() returns, and
 * raises events when that list has changed. Controls aren't cached here: control_at wraps a node
 * in a new fragment whenever a client navigates, hit-tests or asks for the focus, and announce
 * does the same for the elements its events concern. The object is reference counted and can
 * outlive its window. release_window_automation therefore detaches it before dropping the window's
 * own reference, and methods that need the window then answer that the element isn't available.
 * Indexes in AccessChanges point into the same node list, so announce must run while that list is
 * current.
 */
#include "ui/shell/window_automation_win32.hpp"

#include <string>

#include "ui/access/access_model.hpp"
#include "ui/shell/automation_values_win32.hpp"
#include "ui/shell/control_automation_win32.hpp"
#include "ui/shell/screen_place_win32.hpp"
#include "ui/shell/uia_calls_win32.hpp"

namespace tolva::ui {
namespace {

// Told apart by UI Automation, so a new screen's words don't drop the
// progress still queued, and the other way round.
constexpr wchar_t kScreenActivity[] = L"tolva-screen";
constexpr wchar_t kProgressActivity[] = L"tolva-progress";

// Releases what it holds when the event has been raised.
struct Element {
  IRawElementProviderFragment* fragment;
  // Takes over the caller's reference without adding one, so control_at's result can be passed
  // straight in. Null is accepted and stands for an index with no control.
  explicit Element(IRawElementProviderFragment* f) : fragment(f) {}
  ~Element() {
    if (fragment != nullptr) fragment->Release();
  }
  // A copy would release the same reference twice.
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // The pointer is borrowed and good only while this Element lives, so callers keep the Element in
  // a local variable until the event is raised.
  IRawElementProviderSimple* simple() const {
    IRawElementProviderSimple* out = nullptr;
    if (fragment != nullptr) fragment->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&out));
    if (out != nullptr) out->Release();  // the fragment holds it
    return out;
  }
};

}  // namespace

HRESULT WindowAutomation::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Each base has its own IUnknown, so the cast must name one. COM identifies an object by its
  // IUnknown pointer, so this has to stay the same base for every such query.
  if (riid == IID_IUnknown || riid == IID_IRawElementProviderSimple) {
    *out = static_cast<IRawElementProviderSimple*>(this);
  } else if (riid == IID_IRawElementProviderFragment) {
    *out = static_cast<IRawElementProviderFragment*>(this);
  } else if (riid == IID_IRawElementProviderFragmentRoot) {
    *out = static_cast<IRawElementProviderFragmentRoot*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG WindowAutomation::Release() {
  // The count is copied to a local because the object may already be deleted when it is returned.
  const ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

HRESULT WindowAutomation::get_ProviderOptions(ProviderOptions* options) {
  if (options == nullptr) return E_POINTER;
  // Called on the window's thread only, which owns the model.
  *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
  return S_OK;
}

// Null with success means the window itself supports no pattern. Invoking, toggling and typing
// belong to the controls' own fragments.
HRESULT WindowAutomation::GetPatternProvider(PATTERNID, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

HRESULT WindowAutomation::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // An empty variant is a valid answer: it tells UI Automation to ask the host provider instead.
  // Properties not handled below rely on this.
  VariantInit(value);
  if (!attached()) return uia::kElementNotAvailable;
  switch (property) {
    case UIA_ControlTypePropertyId: *value = automation_int(uia::kWindowControl); break;
    case UIA_NamePropertyId: {
      // The size counts the terminating zero, so a title longer than 255 characters is cut.
      wchar_t title[256] = {};
      GetWindowTextW(window_, title, 256);
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(title);
      break;
    }
    case UIA_IsKeyboardFocusablePropertyId: *value = automation_bool(true); break;
    case UIA_HasKeyboardFocusPropertyId: {
      // The window reports the focus only when no control inside it has it, so that clients don't
      // see two focused elements at once.
      bool control_focused = false;
      for (const AccessNode& node : accessible_nodes()) control_focused = control_focused || node.focused;
      *value = automation_bool(::GetFocus() == window_ && !control_focused);
      break;
    }
    default: break;  // the window's host provider knows the rest
  }
  return S_OK;
}

HRESULT WindowAutomation::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (host == nullptr) return E_POINTER;
  *host = nullptr;
  if (!attached()) return uia::kElementNotAvailable;
  // The system's provider for this window handle supplies what this class leaves out, such as the
  // runtime id and the place among other windows.
  return UiaHostProviderFromHwnd(window_, host);
}

// The caller owns the returned reference and must release it. Null comes back once the window is
// detached or when the index is past the end of the current list, which may have become shorter
// since the index was taken.
IRawElementProviderFragment* WindowAutomation::control_at(std::size_t index) {
  const auto& nodes = accessible_nodes();
  if (!attached() || index >= nodes.size()) return nullptr;
  return new ControlAutomation(this, nodes[index]);
}

HRESULT WindowAutomation::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!attached()) return uia::kElementNotAvailable;
  const std::size_t count = accessible_nodes().size();
  // With 3 controls the first child is index 0 and the last is index 2. With none, and for every
  // other direction, the result stays null with success.
  if (direction == NavigateDirection_FirstChild && count > 0) *out = control_at(0);
  if (direction == NavigateDirection_LastChild && count > 0) *out = control_at(count - 1);
  return S_OK;  // the window's parent and siblings are the system's
}

HRESULT WindowAutomation::GetRuntimeId(SAFEARRAY** id) {
  if (id == nullptr) return E_POINTER;
  *id = nullptr;  // the window's own, from its host
  return S_OK;
}

HRESULT WindowAutomation::get_BoundingRectangle(UiaRect* rect) {
  if (rect == nullptr) return E_POINTER;
  *rect = {};
  if (!attached()) return uia::kElementNotAvailable;
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height that
  // UiaRect expects after the screen position of the origin.
  RECT client{};
  GetClientRect(window_, &client);
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  *rect = {static_cast<double>(origin.x), static_cast<double>(origin.y), static_cast<double>(client.right),
           static_cast<double>(client.bottom)};
  return S_OK;
}

HRESULT WindowAutomation::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  if (roots == nullptr) return E_POINTER;
  *roots = nullptr;
  return S_OK;
}

// The global qualifier matters here: without it the name would find this method instead of the
// Win32 function.
HRESULT WindowAutomation::SetFocus() {
  if (!attached()) return uia::kElementNotAvailable;
  ::SetFocus(window_);
  return S_OK;
}

HRESULT WindowAutomation::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  if (root == nullptr) return E_POINTER;
  *root = static_cast<IRawElementProviderFragmentRoot*>(this);
  AddRef();
  return S_OK;
}

HRESULT WindowAutomation::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!attached()) return uia::kElementNotAvailable;
  // Screen pixels become client coordinates with the scale divided out, the units the nodes'
  // rectangles are in.
  const ImVec2 at = client_point(window_, scale(), static_cast<long>(x), static_cast<long>(y));
  RECT client{};
  GetClientRect(window_, &client);
  // Multiplying by the scale goes back to pixels for the comparison. At a scale of 1.5 in a client
  // area 1200 pixels wide, x = 800 gives 1200 and is already outside. A point outside returns null
  // with success, while one inside that hits no control returns the window itself.
  if (at.x < 0 || at.y < 0 || at.x * scale() >= client.right || at.y * scale() >= client.bottom) return S_OK;
  const auto& nodes = accessible_nodes();
  // The last one drawn there is on top.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].rect.Contains(at)) {
      *out = control_at(i);
      return S_OK;
    }
  }
  *out = static_cast<IRawElementProviderFragment*>(this);
  AddRef();
  return S_OK;
}

// Null with success means no control has the focus. The window's own focus is then reported
// through GetPropertyValue.
HRESULT WindowAutomation::GetFocus(IRawElementProviderFragment** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!attached()) return uia::kElementNotAvailable;
  const auto& nodes = accessible_nodes();
  // The first focused control only: a second would overwrite the first's
  // reference, and leak it.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].focused) {
      *out = control_at(i);
      break;
    }
  }
  return S_OK;
}

void WindowAutomation::announce(const AccessChanges& changes) {
  UiaCalls& calls = uia_calls();
  // Building fragments and strings for every change is wasted work when no client listens, so this
  // is checked before anything else.
  if (!attached() || calls.clients_listening == nullptr || !calls.clients_listening()) return;
  auto* self = static_cast<IRawElementProviderSimple*>(this);
  // Tells clients to drop the children they know and ask again. It comes first, so the events
  // after it concern the new list.
  if (changes.structure && calls.raise_structure_changed != nullptr) {
    calls.raise_structure_changed(self, uia::StructureChangeType_ChildrenInvalidated, nullptr, 0);
  }

  // Takes ownership of the new value and clears it even if there is no element to raise the event
  // for, so a string made for it can't leak. The old value isn't kept between frames and is passed
  // as empty.
  const auto property_changed = [&](std::size_t index, PROPERTYID property, VARIANT now) {
    Element element(control_at(index));
    VARIANT before;
    VariantInit(&before);
    if (element.fragment != nullptr) calls.raise_property_changed(element.simple(), property, before, now);
    VariantClear(&now);
  };
  const auto& nodes = accessible_nodes();
  for (std::size_t index : changes.renamed) property_changed(index, UIA_NamePropertyId, automation_text(nodes[index].name));
  for (std::size_t index : changes.edited) {
    property_changed(index, UIA_ValueValuePropertyId, automation_text(nodes[index].value));
  }
  for (std::size_t index : changes.toggled) {
    property_changed(index, UIA_ToggleToggleStatePropertyId,
                     automation_int(nodes[index].checked ? uia::ToggleState_On : uia::ToggleState_Off));
  }
  for (std::size_t index : changes.progressed) {
    property_changed(index, UIA_RangeValueValuePropertyId, automation_double(nodes[index].range_value));
  }
  if (changes.focus) {
    Element element(control_at(*changes.focus));
    if (element.fragment != nullptr) calls.raise_event(element.simple(), uia::kFocusChangedEvent);
  }

  if (changes.announcement.empty()) return;
  if (calls.raise_notification != nullptr) {
    // The role of the first announced element decides for the whole announcement whether it counts
    // as progress. With no announced element it is treated as a screen's words.
    const bool progress = !changes.announced.empty() && nodes[changes.announced.front()].role == AccessRole::ProgressBar;
    Element element(changes.announced.empty() ? nullptr : control_at(changes.announced.front()));
    BSTR words = automation_bstr(changes.announcement);
    BSTR activity = SysAllocString(progress ? kProgressActivity : kScreenActivity);
    // Words that belong to no element are raised on the window. For progress only the most recent
    // value is worth reading, so a queued 30 percent can give way to 40, while a screen's words
    // are also marked important.
    calls.raise_notification(element.fragment != nullptr ? element.simple() : self, uia::NotificationKind_Other,
                             progress ? uia::NotificationProcessing_MostRecent
                                      : uia::NotificationProcessing_ImportantMostRecent,
                             words, activity);
    // The caller keeps ownership of both strings, so they are freed here after the call.
    SysFreeString(words);
    SysFreeString(activity);
    return;
  }
  // Without notifications, each element whose words those are is a polite
  // live region, and its change is read out.
  for (std::size_t index : changes.announced) {
    Element element(control_at(index));
    if (element.fragment != nullptr) calls.raise_event(element.simple(), uia::kLiveRegionChangedEvent);
  }
}

// A new object starts with one reference, which belongs to the window and is dropped by
// release_window_automation. Null is a normal result that the release and announce functions
// accept.
WindowAutomation* new_window_automation(HWND window, const float* scale) {
  if (uia_calls().return_provider == nullptr) return nullptr;  // no UI Automation on this system
  return new WindowAutomation(window, scale);
}

void release_window_automation(WindowAutomation* automation) {
  if (automation == nullptr) return;
  UiaCalls& calls = uia_calls();
  // Clients may hold it longer than the window lives: from now on it says
  // it is gone.
  if (automation->attached()) calls.return_provider(automation->window(), 0, 0, nullptr);
  // This must come after the call above, which still needs the window handle that is cleared here.
  // It must also come before Release, since clients may hold references that keep the object
  // alive.
  automation->detach();
  calls.disconnect(static_cast<IRawElementProviderSimple*>(automation));
  automation->Release();
}

// Unlike the functions around it, this one needs a non-null object, so the caller must check that
// one was created.
LRESULT answer_automation_request(WindowAutomation* automation, WPARAM w, LPARAM l) {
  return uia_calls().return_provider(automation->window(), w, l, static_cast<IRawElementProviderSimple*>(automation));
}

void announce_automation_changes(WindowAutomation* automation, const AccessChanges& changes) {
  if (automation == nullptr) return;
  // Raising an event may wait in a modal loop that delivers a sent message,
  // one that destroys the window and drops the window's reference: the root
  // lives until the announcement is over.
  automation->AddRef();
  automation->announce(changes);
  automation->Release();
}

}  // namespace tolva::ui
