#include "sys/shell.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shellapi.h>
#include <knownfolders.h>
// clang-format on

#include "sys/wide_windows.h"

namespace kiln::sys {
namespace {

// COM for the calling thread, apartment-threaded, for this object's lifetime. A thread that has COM in
// another apartment already can use it as it is.
class ComScope {
 public:
  ComScope() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    owed_ = SUCCEEDED(hr);  // S_FALSE too: this thread had it already, and one more is owed
    failed_ = FAILED(hr) && hr != RPC_E_CHANGED_MODE ? hr : S_OK;
  }
  ~ComScope() {
    if (owed_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // S_OK when COM can be used on this thread, else why not.
  HRESULT failed() const { return failed_; }

 private:
  bool owed_ = false;
  HRESULT failed_ = S_OK;
};

// An interface pointer released at the end of its scope.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

Error hresultError(HRESULT hr) {
  return systemError(DWORD(hr));
}

}  // namespace

Result<std::optional<std::string>> pickFolderDialog(void* owner, const std::string& title, const std::string& start) {
  auto fail = [](HRESULT hr) { return Error::wrap("the folder picker", hresultError(hr)); };
  ComScope com;
  if (com.failed()) return fail(com.failed());
  Com<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.out());
  if (FAILED(hr)) return fail(hr);
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(hr = dialog->GetOptions(&options))) return fail(hr);
  if (FAILED(hr = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST))) {
    return fail(hr);
  }
  (void)dialog->SetTitle(widen(title).c_str());
  if (!start.empty()) {
    // A start folder that is gone leaves the dialog where it opens by itself.
    Com<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(widen(start).c_str(), nullptr, IID_IShellItem, folder.out()))) {
      (void)dialog->SetFolder(folder.p);
    }
  }
  hr = dialog->Show(static_cast<HWND>(owner));
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return fail(hr);
  Com<IShellItem> chosen;
  if (FAILED(hr = dialog->GetResult(&chosen.p))) return fail(hr);
  PWSTR path = nullptr;
  if (FAILED(hr = chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return fail(hr);
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(out));
}

Result<std::string> knownFolder(KnownFolder which) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(which == KnownFolder::desktop ? FOLDERID_Desktop : FOLDERID_Programs,
                                    KF_FLAG_CREATE, nullptr, &path);
  if (FAILED(hr)) {
    CoTaskMemFree(path);
    return hresultError(hr);
  }
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

Error writeShellLink(const std::string& path, const ShellLink& link) {
  ComScope com;
  if (com.failed()) return hresultError(com.failed());
  Com<IShellLinkW> shell;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.out());
  if (FAILED(hr)) return hresultError(hr);
  if (FAILED(hr = shell->SetPath(widen(link.target).c_str()))) return hresultError(hr);
  if (FAILED(hr = shell->SetWorkingDirectory(widen(link.workDir).c_str()))) return hresultError(hr);
  const std::string& icon = link.icon.empty() ? link.target : link.icon;
  if (FAILED(hr = shell->SetIconLocation(widen(icon).c_str(), 0))) return hresultError(hr);
  Com<IPersistFile> file;
  if (FAILED(hr = shell->QueryInterface(IID_IPersistFile, file.out()))) return hresultError(hr);
  if (FAILED(hr = file->Save(widen(path).c_str(), TRUE))) return hresultError(hr);
  return {};
}

Result<ShellLink> readShellLink(const std::string& path) {
  ComScope com;
  if (com.failed()) return hresultError(com.failed());
  Com<IShellLinkW> shell;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.out());
  if (FAILED(hr)) return hresultError(hr);
  Com<IPersistFile> file;
  if (FAILED(hr = shell->QueryInterface(IID_IPersistFile, file.out()))) return hresultError(hr);
  if (FAILED(hr = file->Load(widen(path).c_str(), STGM_READ))) return hresultError(hr);
  ShellLink out;
  wchar_t buf[MAX_PATH * 4] = {};
  if (FAILED(hr = shell->GetPath(buf, int(std::size(buf)), nullptr, SLGP_RAWPATH))) return hresultError(hr);
  out.target = narrow(buf);
  buf[0] = 0;
  if (FAILED(hr = shell->GetWorkingDirectory(buf, int(std::size(buf))))) return hresultError(hr);
  out.workDir = narrow(buf);
  buf[0] = 0;
  int index = 0;
  if (SUCCEEDED(shell->GetIconLocation(buf, int(std::size(buf)), &index))) out.icon = narrow(buf);
  return out;
}

Result<std::string> programFile() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return lastError();
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

Error shellOpen(const std::string& target) {
  ComScope com;  // the shell's handlers may be COM objects
  std::wstring file = widen(target);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No message box of the shell's own: the caller tells the user. NOASYNC: the call returns only once
  // the program is started, since this thread does not wait for it.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return lastError();
  return {};
}

}  // namespace kiln::sys
