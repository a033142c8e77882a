/*
 * Presents one control of the window's accessibility model to UI Automation as a COM object. It
 * keeps the control's id and role, not its data: methods that need the data look the control up
 * again through node() and report it as unavailable once it has gone. Invoke, toggle and text
 * changes go through request(), which passes them to the model and asks for a repaint. A counted
 * reference keeps the root alive, as the model is only read while the root is attached.
 */
#include "ui/shell/control_automation_win32.hpp"

#include <algorithm>
#include <string>

#include "os/wide_text_win32.hpp"
#include "ui/window/focus.hpp"
#include "ui/shell/automation_values_win32.hpp"
#include "ui/shell/screen_place_win32.hpp"
#include "ui/shell/uia_calls_win32.hpp"

namespace tolva::ui {
namespace {

CONTROLTYPEID control_type(AccessRole role) {
  switch (role) {
    case AccessRole::Button: return uia::kButtonControl;
    case AccessRole::CheckBox: return uia::kCheckBoxControl;
    case AccessRole::Edit: return uia::kEditControl;
    case AccessRole::ProgressBar: return uia::kProgressBarControl;
    // A heading is a text control too; its heading level property is what sets it apart.
    case AccessRole::Heading:
    case AccessRole::Text: return uia::kTextControl;
  }
  return uia::kTextControl;
}

// The one pattern each kind of control has.
PATTERNID pattern_of(AccessRole role) {
  // Has to agree with QueryInterface: a pattern offered here is of no use if its interface is
  // refused there.
  switch (role) {
    case AccessRole::Button: return UIA_InvokePatternId;
    case AccessRole::CheckBox: return UIA_TogglePatternId;
    case AccessRole::Edit: return UIA_ValuePatternId;
    case AccessRole::ProgressBar: return UIA_RangeValuePatternId;
    case AccessRole::Heading:
    // Zero means no pattern, and GetPatternProvider tests for it.
    case AccessRole::Text: return 0;
  }
  return 0;
}

// What a screen reads out unasked when a live-region change is raised on it
// (where the system has no notifications).
bool is_live(AccessRole role) {
  return role == AccessRole::Heading || role == AccessRole::Text || role == AccessRole::ProgressBar;
}

}  // namespace

ControlAutomation::ControlAutomation(WindowAutomation* root, const AccessNode& node)
    : root_(root), id_(node.id), role_(node.role) {
  root_->AddRef();
}

ControlAutomation::~ControlAutomation() { root_->Release(); }

HRESULT ControlAutomation::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The class implements the interfaces of all the patterns, but hands out only the one that fits
  // its role. IUnknown is answered through one fixed base, because COM compares objects by that
  // pointer.
  if (riid == IID_IUnknown || riid == IID_IRawElementProviderSimple) {
    *out = static_cast<IRawElementProviderSimple*>(this);
  } else if (riid == IID_IRawElementProviderFragment) {
    *out = static_cast<IRawElementProviderFragment*>(this);
  } else if (riid == uia::kInvokeProviderId && role_ == AccessRole::Button) {
    *out = static_cast<uia::InvokeProvider*>(this);
  } else if (riid == uia::kToggleProviderId && role_ == AccessRole::CheckBox) {
    *out = static_cast<uia::ToggleProvider*>(this);
  } else if (riid == uia::kValueProviderId && role_ == AccessRole::Edit) {
    *out = static_cast<uia::ValueProvider*>(this);
  } else if (riid == uia::kRangeValueProviderId && role_ == AccessRole::ProgressBar) {
    *out = static_cast<uia::RangeValueProvider*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ControlAutomation::Release() {
  // Kept in a local, since the member can't be read once the object is deleted.
  const ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

// The result points into the model's current list, so use it within the call and don't store it.
// The role is compared as well, so an id that now belongs to another kind of control isn't taken
// for this one.
const AccessNode* ControlAutomation::node() const {
  if (!root_->attached()) return nullptr;
  const auto& nodes = accessible_nodes();
  const auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [&](const AccessNode& n) { return n.id == id_ && n.role == role_; });
  return found == nodes.end() ? nullptr : &*found;
}

// Success means that the model accepted the request, not that the action has been carried out. A
// control that has gone is reported before a disabled one, and a disabled one before a refusal by
// the model.
HRESULT ControlAutomation::request(AccessAction action, std::string value) {
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  if (!control->enabled) return uia::kElementNotEnabled;
  if (!request_access_action({control->id, action, std::move(value)})) return uia::kInvalidOperation;
  InvalidateRect(root_->window(), nullptr, FALSE);  // a frame soon, to act on it
  return S_OK;
}

HRESULT ControlAutomation::get_ProviderOptions(ProviderOptions* options) {
  if (options == nullptr) return E_POINTER;
  // Called on the window's thread only, which owns the model.
  *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
  return S_OK;
}

HRESULT ControlAutomation::GetPatternProvider(PATTERNID pattern, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (node() == nullptr) return uia::kElementNotAvailable;
  // A pattern the control lacks is no error: the answer is S_OK with a null pointer. For the right
  // one the client gets this same object and asks it for the pattern's interface.
  if (pattern == 0 || pattern != pattern_of(role_)) return S_OK;
  *out = static_cast<IRawElementProviderSimple*>(this);
  AddRef();
  return S_OK;
}

HRESULT ControlAutomation::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // Leaves the value VT_EMPTY, which is what the error return and unsupported properties hand
  // back.
  VariantInit(value);
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  switch (property) {
    case UIA_ControlTypePropertyId: *value = automation_int(control_type(role_)); break;
    case UIA_NamePropertyId: *value = automation_text(control->name); break;
    case UIA_AutomationIdPropertyId:
      if (!control->automation_id.empty()) *value = automation_text(control->automation_id);
      break;
    case UIA_IsEnabledPropertyId: *value = automation_bool(control->enabled); break;
    case UIA_HasKeyboardFocusPropertyId: *value = automation_bool(control->focused); break;
    case UIA_IsKeyboardFocusablePropertyId: *value = automation_bool(control->focusable); break;
    case UIA_IsControlElementPropertyId:
    // The control view and the content view of the tree both include every node.
    case UIA_IsContentElementPropertyId: *value = automation_bool(true); break;
    case UIA_IsOffscreenPropertyId: *value = automation_bool(false); break;
    // The levels follow directly after the value for none, so level 2 gives kHeadingLevelNone + 2;
    // zero or less gives none.
    case UIA_HeadingLevelPropertyId:
      *value = automation_int(control->heading_level > 0 ? uia::kHeadingLevelNone + control->heading_level
                                                         : uia::kHeadingLevelNone);
      break;
    case UIA_LiveSettingPropertyId:
      *value = automation_int(is_live(role_) ? uia::LiveSetting_Polite : uia::LiveSetting_Off);
      break;
    default: break;  // not supported: left empty, as UI Automation expects
  }
  return S_OK;
}

HRESULT ControlAutomation::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (host == nullptr) return E_POINTER;
  *host = nullptr;  // only the root lives in a window of its own
  return S_OK;
}

HRESULT ControlAutomation::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  const auto& nodes = accessible_nodes();
  // node() returned an element of this same contiguous list, so the distance from its start is the
  // index.
  const std::size_t index = static_cast<std::size_t>(control - nodes.data());
  // The model is flat: the controls are siblings in list order under the root. Past either end the
  // answer is null with S_OK.
  switch (direction) {
    case NavigateDirection_Parent:
      *out = static_cast<IRawElementProviderFragment*>(root_);
      root_->AddRef();
      break;
    case NavigateDirection_NextSibling:
      if (index + 1 < nodes.size()) *out = root_->control_at(index + 1);
      break;
    case NavigateDirection_PreviousSibling:
      if (index > 0) *out = root_->control_at(index - 1);
      break;
    default: break;  // controls have no children
  }
  return S_OK;
}

HRESULT ControlAutomation::GetRuntimeId(SAFEARRAY** id) {
  if (id == nullptr) return E_POINTER;
  *id = nullptr;
  // The id below comes from the control and not from this object, so two objects for one control
  // count as the same element.
  if (node() == nullptr) return uia::kElementNotAvailable;
  *id = runtime_id_of(id_);
  return *id != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ControlAutomation::get_BoundingRectangle(UiaRect* rect) {
  if (rect == nullptr) return E_POINTER;
  *rect = {};
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  // UI Automation expects screen coordinates, so the window's position and scale both come in.
  const ScreenPlace place = screen_place(root_->window(), root_->scale(), control->rect);
  *rect = {static_cast<double>(place.left), static_cast<double>(place.top), static_cast<double>(place.width),
           static_cast<double>(place.height)};
  return S_OK;
}

HRESULT ControlAutomation::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  if (roots == nullptr) return E_POINTER;
  *roots = nullptr;
  return S_OK;
}

// Moves two focuses: that of Windows to the window, then the window's own to this control. The
// first call needs its leading colons, as the plain name would find this method.
HRESULT ControlAutomation::SetFocus() {
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  if (!control->focusable) return uia::kInvalidOperation;
  if (!control->enabled) return uia::kElementNotEnabled;
  ::SetFocus(root_->window());
  move_focus(id_);
  // The model is drawn state, so a new frame is needed to show the move.
  InvalidateRect(root_->window(), nullptr, FALSE);
  return S_OK;
}

HRESULT ControlAutomation::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  if (root == nullptr) return E_POINTER;
  *root = static_cast<IRawElementProviderFragmentRoot*>(root_);
  // The caller receives a reference of its own and releases it.
  root_->AddRef();
  return S_OK;
}

HRESULT ControlAutomation::Invoke() {
  const HRESULT result = request(AccessAction::Invoke);
  UiaCalls& calls = uia_calls();
  // The event is raised only for an accepted request and when somebody listens. The function
  // pointer itself may be null, so it is tested before the call.
  if (SUCCEEDED(result) && calls.clients_listening != nullptr && calls.clients_listening()) {
    calls.raise_event(static_cast<IRawElementProviderSimple*>(this), uia::kInvokedEvent);
  }
  return result;
}

HRESULT ControlAutomation::Toggle() { return request(AccessAction::Toggle); }

// A check box here has two states; the indeterminate one is never reported.
HRESULT ControlAutomation::get_ToggleState(uia::ToggleState* state) {
  if (state == nullptr) return E_POINTER;
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  *state = control->checked ? uia::ToggleState_On : uia::ToggleState_Off;
  return S_OK;
}

HRESULT ControlAutomation::SetValue(LPCWSTR value) {
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  // Read-only is tested here because request() checks only that the control exists and is enabled.
  if (control->read_only) return uia::kInvalidOperation;
  // A null pointer counts as an empty text; text that can't be converted is refused as a bad
  // argument.
  const auto text = os::wide_to_utf8(value != nullptr ? value : L"");
  if (!text) return E_INVALIDARG;
  return request(AccessAction::SetValue, *text);
}

// The caller owns the returned BSTR and frees it.
HRESULT ControlAutomation::get_Value(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  *value = automation_bstr(control->value);
  return S_OK;
}

// One method serves both the value and the range value interface, so the role is needed to answer
// for a progress bar.
HRESULT ControlAutomation::get_IsReadOnly(BOOL* read_only) {
  if (read_only == nullptr) return E_POINTER;
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  // The progress bar shows progress; nobody sets it.
  *read_only = control->read_only || role_ == AccessRole::ProgressBar;
  return S_OK;
}

// The range value's setter, told from the text one by its parameter. It refuses every number, but
// still reports a control that has gone as such.
HRESULT ControlAutomation::SetValue(double) {
  return node() == nullptr ? uia::kElementNotAvailable : uia::kInvalidOperation;
}

// Read against the fixed 0 to 1 of get_Minimum and get_Maximum, so 0.5 is half way.
HRESULT ControlAutomation::get_Value(double* value) {
  if (value == nullptr) return E_POINTER;
  const AccessNode* control = node();
  if (control == nullptr) return uia::kElementNotAvailable;
  *value = control->range_value;
  return S_OK;
}

// The limits and steps are constants, so they are answered without looking the control up.
HRESULT ControlAutomation::get_Maximum(double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1.0;
  return S_OK;
}

HRESULT ControlAutomation::get_Minimum(double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 0.0;
  return S_OK;
}

// A tenth of the range, and a hundredth for the small step. Both only inform the client, since
// SetValue refuses any change.
HRESULT ControlAutomation::get_LargeChange(double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 0.1;
  return S_OK;
}

HRESULT ControlAutomation::get_SmallChange(double* value) {
  if (value == nullptr) return E_POINTER;
  *value = 0.01;
  return S_OK;
}

}  // namespace tolva::ui
