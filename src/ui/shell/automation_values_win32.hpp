// The values UI Automation takes from a provider: VARIANTs of a property,
// strings as BSTRs (UTF-16, from the model's UTF-8), and runtime ids.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <string>

#include <imgui.h>

#include "os/wide_text_win32.hpp"
#include "ui/shell/uia_api_win32.hpp"

namespace tolva::ui {

inline BSTR automation_bstr(const std::string& utf8) {
  return SysAllocString(os::utf8_to_wide(utf8).value_or(std::wstring()).c_str());
}

inline VARIANT automation_text(const std::string& utf8) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = automation_bstr(utf8);
  return value;
}

inline VARIANT automation_int(int number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

inline VARIANT automation_bool(bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

inline VARIANT automation_double(double number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = number;
  return value;
}

// Unique within the window: UI Automation puts the window's own id first.
inline SAFEARRAY* runtime_id_of(ImGuiID id) {
  constexpr int kAppendRuntimeId = 3;
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
  if (array == nullptr) return nullptr;
  LONG place = 0;
  int part = kAppendRuntimeId;
  SafeArrayPutElement(array, &place, &part);
  place = 1;
  part = static_cast<int>(id);
  SafeArrayPutElement(array, &place, &part);
  return array;
}

}  // namespace tolva::ui
