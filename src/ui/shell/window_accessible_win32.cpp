#include "ui/shell/window_accessible_win32.hpp"

#include <oleacc.h>

#include <cmath>
#include <string>

#include "os/wide_text_win32.hpp"
#include "ui/access/access_model.hpp"
#include "ui/shell/screen_place_win32.hpp"
#include "ui/core/texts.hpp"

namespace tolva::ui {

class WindowAccessible final : public IAccessible {
 public:
  // The scale is kept as a pointer so that each call sees its present value; it must stay valid
  // until detach.
  WindowAccessible(HWND window, const float* scale) : window_(window), scale_(scale) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown, in a single line, so one pointer
    // answers for all three.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: clients use the IAccessible methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered, which agrees with E_NOTIMPL from the three methods below.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible. Child ids are 1 + the control's place in the last frame.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    if (window_ == nullptr) return E_FAIL;
    return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<long>(accessible_nodes().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return node_of(child) != nullptr ? S_FALSE : E_INVALIDARG;  // simple elements, no objects of their own
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    if (is_self(child)) {
      wchar_t title[256] = {};
      GetWindowTextW(window_, title, 256);
      *name = SysAllocString(title);
      return S_OK;
    }
    const AccessNode* node = node_of(child);
    if (node == nullptr) return E_INVALIDARG;
    *name = text(node->name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const AccessNode* node = node_of(child);
    if (node == nullptr) return is_self(child) ? S_FALSE : E_INVALIDARG;
    if (node->role == AccessRole::Edit) *value = text(node->value);
    if (node->role == AccessRole::ProgressBar) *value = text(percent(node->range_value));
    return *value != nullptr ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* description) override {
    if (description != nullptr) *description = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    VariantInit(role);
    role->vt = VT_I4;
    if (is_self(child)) {
      role->lVal = ROLE_SYSTEM_CLIENT;
      return S_OK;
    }
    const AccessNode* node = node_of(child);
    if (node == nullptr) return E_INVALIDARG;
    switch (node->role) {
      case AccessRole::Button: role->lVal = ROLE_SYSTEM_PUSHBUTTON; break;
      case AccessRole::CheckBox: role->lVal = ROLE_SYSTEM_CHECKBUTTON; break;
      case AccessRole::Edit: role->lVal = ROLE_SYSTEM_TEXT; break;
      case AccessRole::ProgressBar: role->lVal = ROLE_SYSTEM_PROGRESSBAR; break;
      case AccessRole::Heading:
      case AccessRole::Text: role->lVal = ROLE_SYSTEM_STATICTEXT; break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    VariantInit(state);
    state->vt = VT_I4;
    state->lVal = 0;
    if (is_self(child)) {
      state->lVal = GetFocus() == window_ ? STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED : STATE_SYSTEM_FOCUSABLE;
      return S_OK;
    }
    const AccessNode* node = node_of(child);
    if (node == nullptr) return E_INVALIDARG;
    if (!node->enabled) state->lVal |= STATE_SYSTEM_UNAVAILABLE;
    if (node->focusable) state->lVal |= STATE_SYSTEM_FOCUSABLE;
    if (node->focused) state->lVal |= STATE_SYSTEM_FOCUSED;
    if (node->checked) state->lVal |= STATE_SYSTEM_CHECKED;
    if (node->read_only || node->role == AccessRole::Text || node->role == AccessRole::Heading ||
        node->role == AccessRole::ProgressBar) {
      state->lVal |= STATE_SYSTEM_READONLY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    if (help != nullptr) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file != nullptr) *file = nullptr;
    if (topic != nullptr) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
    if (shortcut != nullptr) *shortcut = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    VariantInit(focus);
    const auto& nodes = accessible_nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].focused) {
        focus->vt = VT_I4;
        focus->lVal = static_cast<long>(i + 1);
        return S_OK;
      }
    }
    if (GetFocus() == window_) {
      focus->vt = VT_I4;
      focus->lVal = CHILDID_SELF;
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection != nullptr) VariantInit(selection);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    const AccessNode* node = node_of(child);
    if (node == nullptr) return is_self(child) ? S_FALSE : E_INVALIDARG;
    if (node->role == AccessRole::Button) *action = text(std::string(tr(Text::PressAction)));
    if (node->role == AccessRole::CheckBox) {
      *action = text(std::string(tr(node->checked ? Text::UncheckAction : Text::CheckAction)));
    }
    return *action != nullptr ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    RECT client{};
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    GetClientRect(window_, &client);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    if (is_self(child)) {
      *left = origin.x;
      *top = origin.y;
      *width = client.right;
      *height = client.bottom;
      return S_OK;
    }
    const AccessNode* node = node_of(child);
    if (node == nullptr) return E_INVALIDARG;
    const ScreenPlace place = screen_place(window_, *scale_, node->rect);
    *left = place.left;
    *top = place.top;
    *width = place.width;
    *height = place.height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    VariantInit(end);
    const long count = static_cast<long>(accessible_nodes().size());
    long next = 0;
    const long from = start.vt == VT_I4 ? start.lVal : CHILDID_SELF;
    switch (direction) {
      case NAVDIR_FIRSTCHILD: next = from == CHILDID_SELF && count > 0 ? 1 : 0; break;
      case NAVDIR_LASTCHILD: next = from == CHILDID_SELF && count > 0 ? count : 0; break;
      case NAVDIR_NEXT: case NAVDIR_DOWN: case NAVDIR_RIGHT: next = from >= 1 && from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS: case NAVDIR_UP: case NAVDIR_LEFT: next = from > 1 && from <= count ? from - 1 : 0; break;
      default: return E_INVALIDARG;
    }
    if (next == 0) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = next;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    if (hit == nullptr) return E_POINTER;
    VariantInit(hit);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    POINT point{x, y};
    ScreenToClient(window_, &point);
    RECT client{};
    GetClientRect(window_, &client);
    if (!PtInRect(&client, point)) return S_FALSE;
    const ImVec2 at(static_cast<float>(point.x) / *scale_, static_cast<float>(point.y) / *scale_);
    const auto& nodes = accessible_nodes();
    hit->vt = VT_I4;
    hit->lVal = CHILDID_SELF;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].rect.Contains(at)) hit->lVal = static_cast<long>(i + 1);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    const AccessNode* node = node_of(child);
    if (node == nullptr) return is_self(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    const AccessAction action = node->role == AccessRole::CheckBox ? AccessAction::Toggle : AccessAction::Invoke;
    if (!request_access_action({node->id, action, {}})) return DISP_E_MEMBERNOTFOUND;
    InvalidateRect(window_, nullptr, FALSE);  // a frame soon, to act on it
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    const AccessNode* node = node_of(child);
    if (node == nullptr) return E_INVALIDARG;
    const std::string utf8 = os::wide_to_utf8(value != nullptr ? value : L"").value_or(std::string());
    if (!request_access_action({node->id, AccessAction::SetValue, utf8})) return E_ACCESSDENIED;
    InvalidateRect(window_, nullptr, FALSE);
    return S_OK;
  }

  // The scale lives in the window's own frame: neither it nor the window is
  // touched after this.
  void detach() {
    window_ = nullptr;
    scale_ = nullptr;
  }

  // What listening clients are told after a frame.
  void announce(const AccessChanges& changes) {
    // Events need a window to name as their source, so a detached object raises none.
    if (window_ == nullptr) return;
    // Turns a list index into the child number that node_of expects, so index 0 becomes child 1.
    // The indexes must belong to the list as accessible_nodes() returns it now.
    const auto child = [](std::size_t index) { return static_cast<LONG>(index + 1); };
    // Sent first, so clients hear that the children changed before events arrive that use the new
    // numbers.
    if (changes.structure) NotifyWinEvent(EVENT_OBJECT_REORDER, window_, OBJID_CLIENT, CHILDID_SELF);
    for (std::size_t index : changes.renamed) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_, OBJID_CLIENT, child(index));
    for (std::size_t index : changes.edited) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, child(index));
    for (std::size_t index : changes.progressed) {
      NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, child(index));
    }
    for (std::size_t index : changes.toggled) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window_, OBJID_CLIENT, child(index));
    if (changes.focus) NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, OBJID_CLIENT, child(*changes.focus));
    // A new screen's heading and message are read out unasked, as a live
    // region's would be (progress has its value change above).
    for (std::size_t index : changes.announced) {
      // The index is used unchecked, so changes must be announced before the list is replaced.
      if (accessible_nodes()[index].role == AccessRole::ProgressBar) continue;
      NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_, OBJID_CLIENT, child(index));
    }
  }

 private:
  static bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  static const AccessNode* node_of(const VARIANT& child) {
    if (child.vt != VT_I4) return nullptr;
    const auto& nodes = accessible_nodes();
    if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > nodes.size()) return nullptr;
    return &nodes[static_cast<std::size_t>(child.lVal) - 1];
  }
  static BSTR text(const std::string& utf8) {
    return SysAllocString(os::utf8_to_wide(utf8).value_or(std::wstring()).c_str());
  }
  static std::string percent(float fraction) {
    return tr(Text::PercentDone, {{"percent", std::to_string(std::lround(fraction * 100.0f))}});
  }

  // Starts at 1 for the window's own reference, which release_window_accessible drops.
  LONG references_ = 1;
  HWND window_;
  const float* scale_;
};

WindowAccessible* new_window_accessible(HWND window, const float* scale) { return new WindowAccessible(window, scale); }

// Detaching comes first so that a call arriving later finds no window or scale; the window's
// reference goes last, since it may be the one that keeps the object alive.
void release_window_accessible(WindowAccessible* accessible) {
  if (accessible == nullptr) return;
  accessible->detach();  // clients may hold it longer than the window lives
  // Proxies that other processes hold are cut off rather than left to call in.
  CoDisconnectObject(static_cast<IAccessible*>(accessible), 0);
  accessible->Release();
}

// The w of WM_GETOBJECT must be passed on unchanged, as the system needs it to prepare the object
// for the asking client. The window's own reference is not given away.
LRESULT answer_get_object(WindowAccessible* accessible, WPARAM w) {
  return LresultFromObject(IID_IAccessible, w, static_cast<IAccessible*>(accessible));
}

// A null object is allowed and means that there is nobody to tell.
void announce_changes(WindowAccessible* accessible, const AccessChanges& changes) {
  if (accessible != nullptr) accessible->announce(changes);
}

}  // namespace tolva::ui
