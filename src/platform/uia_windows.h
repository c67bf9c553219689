// What the UI Automation provider needs beyond mingw-w64's headers, which declare the provider's base
// interfaces and the property and pattern numbers but not the control types, the events, or the pattern
// interfaces a provider implements (and whose uiautomationcoreapi.h does not compile as C++: a parameter
// is named `new`); and the functions of uiautomationcore.dll, loaded at their first use
// (LoadLibrary), so that a system without the library still starts.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace kiln::platform::uia {

// The object id of WM_GETOBJECT that asks for the provider, the first part of a runtime id that the
// host's id comes before, and the errors of elements.
constexpr long rootObjectId = -25;
constexpr int appendRuntimeId = 3;
constexpr HRESULT elementNotEnabled = HRESULT(0x80040200);
constexpr HRESULT elementNotAvailable = HRESULT(0x80040201);
constexpr HRESULT notSupported = HRESULT(0x80040204);

// Control types.
constexpr CONTROLTYPEID buttonType = 50000;
constexpr CONTROLTYPEID checkBoxType = 50002;
constexpr CONTROLTYPEID hyperlinkType = 50005;
constexpr CONTROLTYPEID listItemType = 50007;
constexpr CONTROLTYPEID progressBarType = 50012;
constexpr CONTROLTYPEID textType = 50020;
constexpr CONTROLTYPEID windowType = 50032;

// Events.
constexpr EVENTID structureChangedEvent = 20002;
constexpr EVENTID focusChangedEvent = 20005;
constexpr EVENTID liveRegionChangedEvent = 20024;

enum ToggleState { toggleOff = 0, toggleOn = 1 };
enum LiveSetting { liveOff = 0, livePolite = 1 };
enum StructureChangeType { childrenInvalidated = 2 };

// The provider's base interfaces (declared by mingw-w64's headers, their identifiers here so that
// nothing depends on which of them its uuid library holds).
constexpr IID iidSimple = {0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
constexpr IID iidFragment = {0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
constexpr IID iidFragmentRoot = {0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};

// The pattern interfaces, in the order of their methods in the system's tables.
constexpr IID iidInvokeProvider = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
constexpr IID iidToggleProvider = {0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
constexpr IID iidRangeValueProvider = {0x36dc7aef, 0x33e6, 0x4691, {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};
constexpr IID iidValueProvider = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};

struct IInvokeProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct IToggleProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) = 0;
};
struct IRangeValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(double v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(double* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* v) = 0;
};
struct IValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* v) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* v) = 0;
};

// uiautomationcore.dll's functions that the provider calls. The optional ones (newer than the first
// release of the library, or missing from Wine) may be null.
struct Api {
  LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
  HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
  HRESULT(WINAPI* raisePropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
  BOOL(WINAPI* clientsAreListening)() = nullptr;
  HRESULT(WINAPI* raiseStructureChangedEvent)(IRawElementProviderSimple*, int, int*, int) = nullptr;  // optional
  HRESULT(WINAPI* disconnectProvider)(IRawElementProviderSimple*) = nullptr;                           // optional
};

// The library's functions, loaded on the first call (which may come from any thread); nullptr when the
// system has no uiautomationcore.dll or it lacks one of the functions that are not optional. The library
// stays loaded: assistive technology may hold the provider's objects until the process ends.
const Api* api();

}  // namespace kiln::platform::uia
