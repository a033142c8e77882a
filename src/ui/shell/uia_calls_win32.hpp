// The window's calls into UI Automation's core, gathered in one table: the
// hand-over of the provider for WM_GETOBJECT and the events it raises. A
// test puts its own table in to see what the window handed over and raised.
#pragma once

#include "ui/shell/uia_api_win32.hpp"

namespace tolva::ui {

struct UiaCalls {
  LRESULT (*return_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  BOOL (*clients_listening)();
  HRESULT (*raise_event)(IRawElementProviderSimple*, EVENTID);
  HRESULT (*raise_property_changed)(IRawElementProviderSimple*, PROPERTYID, VARIANT old_value, VARIANT new_value);
  // Null where the system has none (Wine 8): clients find the new controls
  // when they next read the tree.
  HRESULT (*raise_structure_changed)(IRawElementProviderSimple*, uia::StructureChangeType, int* runtime_id,
                                     int length);
  // Null where the system has none (Windows before 10 version 1709, Wine 8):
  // a live-region change says it instead.
  HRESULT (*raise_notification)(IRawElementProviderSimple*, uia::NotificationKind, uia::NotificationProcessing,
                                BSTR words, BSTR activity);
  HRESULT (*disconnect)(IRawElementProviderSimple*);
};

// The system's own (uiautomationcore.dll is delay-loaded, and the
// notification call looked up by name); all null where the library is missing.
UiaCalls system_uia_calls();

// The table in use: the system's unless a test set another.
UiaCalls& uia_calls();

}  // namespace tolva::ui
