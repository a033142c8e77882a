// One control of the window as a UI Automation fragment, with the pattern
// its kind of control has: buttons Invoke, the checkbox Toggle, the folder
// field Value, the progress bar RangeValue (0 to 1). It is known by its id and
// reads the control afresh from the last frame at every call, so a client may
// keep it across frames; once its control is gone it says so.
#pragma once

#include "ui/access/access_model.hpp"
#include "ui/shell/uia_api_win32.hpp"
#include "ui/shell/window_automation_win32.hpp"

namespace tolva::ui {

class ControlAutomation final : public IRawElementProviderSimple,
                                public IRawElementProviderFragment,
                                public uia::InvokeProvider,
                                public uia::ToggleProvider,
                                public uia::ValueProvider,
                                public uia::RangeValueProvider {
 public:
  ControlAutomation(WindowAutomation* root, const AccessNode& node);
  ~ControlAutomation();
  ControlAutomation(const ControlAutomation&) = delete;
  ControlAutomation& operator=(const ControlAutomation&) = delete;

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

  // Invoke
  HRESULT STDMETHODCALLTYPE Invoke() override;
  // Toggle
  HRESULT STDMETHODCALLTYPE Toggle() override;
  HRESULT STDMETHODCALLTYPE get_ToggleState(uia::ToggleState* state) override;
  // Value and RangeValue (one read-only answer serves both: a control has one)
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) override;
  HRESULT STDMETHODCALLTYPE SetValue(double value) override;
  HRESULT STDMETHODCALLTYPE get_Value(double* value) override;
  HRESULT STDMETHODCALLTYPE get_Maximum(double* value) override;
  HRESULT STDMETHODCALLTYPE get_Minimum(double* value) override;
  HRESULT STDMETHODCALLTYPE get_LargeChange(double* value) override;
  HRESULT STDMETHODCALLTYPE get_SmallChange(double* value) override;

 private:
  // The control in the last frame, or null once it is gone.
  const AccessNode* node() const;
  // Queues the request for the control's next frame, as Active
  // Accessibility's default action does.
  HRESULT request(AccessAction action, std::string value = {});

  LONG references_ = 1;
  WindowAutomation* root_;
  ImGuiID id_;
  AccessRole role_;
};

}  // namespace tolva::ui
