// The parts of UI Automation's provider interface that mingw-w64's headers
// leave out: the control pattern interfaces the window's controls implement,
// the ids of control types, events and heading levels, and the core's calls
// (its own declaration of them names a parameter "new", which C++ refuses).
// Declared in our own namespace, so a later header that has them can't clash.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace tolva::uia {

// QueryInterface compares the id a client asks for with these, so each must equal the published id
// of its interface bit for bit.
inline constexpr GUID kInvokeProviderId = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
inline constexpr GUID kToggleProviderId = {0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
inline constexpr GUID kValueProviderId = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
inline constexpr GUID kRangeValueProviderId = {0x36dc7aef, 0x33e6, 0x4691,
                                               {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};

// Fixed to int, so that get_ToggleState writes exactly the size its caller set aside.
enum ToggleState : int { ToggleState_Off = 0, ToggleState_On = 1, ToggleState_Indeterminate = 2 };

// COM calls by position in the method table, so in these four interfaces the order and signatures
// of the methods are part of the contract: a method added, moved or changed would make a client
// call the wrong one. Each derives from IUnknown on its own, so a class with several of them has
// several IUnknown bases and must pick one when it casts.
struct InvokeProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct ToggleProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};

// SetValue and get_Value share their names with RangeValueProvider's and differ in parameter type,
// so a class that has both interfaces overrides each of them twice.
struct ValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};

// get_IsReadOnly has the same signature as ValueProvider's, so in a class with both a single
// override fills both places.
struct RangeValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* value) = 0;
};

inline constexpr CONTROLTYPEID kButtonControl = 50000;
inline constexpr CONTROLTYPEID kCheckBoxControl = 50002;
inline constexpr CONTROLTYPEID kEditControl = 50004;
inline constexpr CONTROLTYPEID kProgressBarControl = 50012;
inline constexpr CONTROLTYPEID kTextControl = 50020;
inline constexpr CONTROLTYPEID kWindowControl = 50032;

inline constexpr EVENTID kStructureChangedEvent = 20002;
inline constexpr EVENTID kFocusChangedEvent = 20005;
inline constexpr EVENTID kInvokedEvent = 20009;
inline constexpr EVENTID kLiveRegionChangedEvent = 20024;
inline constexpr EVENTID kNotificationEvent = 20035;

// What a provider answers when it can't do what was asked.
inline const HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
// The literals are unsigned and HRESULT is signed, hence the casts; with the top bit set, FAILED()
// is true for these codes.
inline const HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline const HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);

// WM_GETOBJECT's object id for UI Automation's root.
inline constexpr LPARAM kRootObjectId = -25;

inline constexpr int kHeadingLevelNone = 80050;
inline constexpr int kHeadingLevel1 = 80051;

enum LiveSetting : int { LiveSetting_Off = 0, LiveSetting_Polite = 1, LiveSetting_Assertive = 2 };

// UiaRaiseStructureChangedEvent takes the type as a plain int, to which an unscoped enum converts
// without a cast.
enum StructureChangeType : int {
  StructureChangeType_ChildAdded = 0,
  StructureChangeType_ChildRemoved = 1,
  StructureChangeType_ChildrenInvalidated = 2,
  StructureChangeType_ChildrenBulkAdded = 3,
  StructureChangeType_ChildrenBulkRemoved = 4,
  StructureChangeType_ChildrenReordered = 5,
};

// The system's notification call takes this and the processing below as plain ints, so the values
// must stay as given.
enum NotificationKind : int {
  NotificationKind_ItemAdded = 0,
  NotificationKind_ItemRemoved = 1,
  NotificationKind_ActionCompleted = 2,
  NotificationKind_ActionAborted = 3,
  NotificationKind_Other = 4,
};

enum NotificationProcessing : int {
  NotificationProcessing_ImportantAll = 0,
  NotificationProcessing_ImportantMostRecent = 1,
  NotificationProcessing_All = 2,
  NotificationProcessing_MostRecent = 3,
  NotificationProcessing_CurrentThenMostRecent = 4,
};

}  // namespace tolva::uia

extern "C" {
// C linkage at global scope makes these names match the library's exports.
LRESULT WINAPI UiaReturnRawElementProvider(HWND window, WPARAM w, LPARAM l, IRawElementProviderSimple* provider);
// Hands back a reference that the caller must release.
HRESULT WINAPI UiaHostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider);
HRESULT WINAPI UiaRaiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID id);
HRESULT WINAPI UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple* provider, PROPERTYID id,
                                                      VARIANT old_value, VARIANT new_value);
HRESULT WINAPI UiaRaiseStructureChangedEvent(IRawElementProviderSimple* provider, int change_type, int* runtime_id,
                                             int runtime_id_length);
// Lets a caller skip preparing an event that nobody would receive.
BOOL WINAPI UiaClientsAreListening();
HRESULT WINAPI UiaDisconnectProvider(IRawElementProviderSimple* provider);
}
