// The window's accessibility model served to UI Automation: the client area
// answers WM_GETOBJECT for UI Automation's root with a fragment root whose
// children are the controls the last frame described (ui/access_model.hpp),
// one fragment each. Screen readers read names, control types, states,
// places and values from them and invoke, toggle and type through their
// patterns; the requests reach the controls in the next frame, by the same
// path as Active Accessibility's default action.
#pragma once

#include <windows.h>

#include "ui/access/access_announcer.hpp"
#include "ui/shell/uia_api_win32.hpp"

namespace tolva::ui {

class WindowAutomation final : public IRawElementProviderSimple,
                               public IRawElementProviderFragment,
                               public IRawElementProviderFragmentRoot {
 public:
  WindowAutomation(HWND window, const float* scale) : window_(window), scale_(scale) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override;

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override;
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;

  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

  // For the controls' fragments.
  HWND window() const { return window_; }
  float scale() const { return *scale_; }
  bool attached() const { return window_ != nullptr; }
  // A new fragment for the control at this place in the last frame.
  IRawElementProviderFragment* control_at(std::size_t index);

  void detach() { window_ = nullptr; }
  // After each frame: tells listening clients what changed.
  void announce(const AccessChanges& changes);

 private:
  LONG references_ = 1;
  HWND window_;
  const float* scale_;
};

// Created with the window, released with it.
WindowAutomation* new_window_automation(HWND window, const float* scale);
void release_window_automation(WindowAutomation* automation);

// The answer to WM_GETOBJECT for UI Automation's root (uia::kRootObjectId).
LRESULT answer_automation_request(WindowAutomation* automation, WPARAM w, LPARAM l);

void announce_automation_changes(WindowAutomation* automation, const AccessChanges& changes);

}  // namespace tolva::ui
