#include "ui/shell/uia_calls_win32.hpp"

namespace tolva::ui {
namespace {

using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);

// Looked up by name: an import of it would stop the program from starting
// where uiautomationcore.dll lacks it.
RaiseNotification system_notification() {
  static const RaiseNotification found = [] {
    HMODULE core = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return core == nullptr ? nullptr
                           : reinterpret_cast<RaiseNotification>(
                                 reinterpret_cast<void*>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
  }();
  return found;
}

HRESULT raise_notification(IRawElementProviderSimple* provider, uia::NotificationKind kind,
                           uia::NotificationProcessing processing, BSTR words, BSTR activity) {
  return system_notification()(provider, kind, processing, words, activity);
}

HRESULT raise_structure_changed(IRawElementProviderSimple* provider, uia::StructureChangeType type, int* runtime_id,
                                int length) {
  return UiaRaiseStructureChangedEvent(provider, type, runtime_id, length);
}

// Wine's UI Automation core (8.0) exports some calls as stubs that end the
// program when called, the structure-change event among them; under Wine
// only the calls it implements are made.
bool core_is_wines() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

UiaCalls system_uia_calls() {
  // Without the library (a stripped-down Windows) the window serves Active
  // Accessibility alone; a delay-loaded call into a missing library would end
  // the program.
  if (LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr) return {};
  return {
      .return_provider = [](HWND window, WPARAM w, LPARAM l, IRawElementProviderSimple* provider) {
        return UiaReturnRawElementProvider(window, w, l, provider);
      },
      .clients_listening = [] { return UiaClientsAreListening(); },
      .raise_event = [](IRawElementProviderSimple* provider, EVENTID id) {
        return UiaRaiseAutomationEvent(provider, id);
      },
      .raise_property_changed = [](IRawElementProviderSimple* provider, PROPERTYID id, VARIANT old_value,
                                   VARIANT new_value) {
        return UiaRaiseAutomationPropertyChangedEvent(provider, id, old_value, new_value);
      },
      .raise_structure_changed = core_is_wines() ? nullptr : raise_structure_changed,
      .raise_notification = !core_is_wines() && system_notification() != nullptr ? raise_notification : nullptr,
      .disconnect = [](IRawElementProviderSimple* provider) { return UiaDisconnectProvider(provider); },
  };
}

UiaCalls& uia_calls() {
  static UiaCalls calls = system_uia_calls();
  return calls;
}

}  // namespace tolva::ui
