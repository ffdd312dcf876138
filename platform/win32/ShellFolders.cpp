#include "platform/win32/ShellFolders.h"

#include <cstring>
#include <string>

#include "platform/host/Host.h"
#include "platform/win32/XdgFolders.h"

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (!path)
    return E_INVALIDARG;
  path[0] = 0;
  std::string p;
  switch (csidl & 0xFF) {
  case CSIDL_COMMON_APPDATA:
    p = Lumo::GetHost().Setting("LUMO_COMMON_APPDATA");
    if (p.empty())
      p = Lumo::XdgFolder(Lumo::XdgKind::Data);
    break;
  case CSIDL_APPDATA:
  case CSIDL_LOCAL_APPDATA: p = Lumo::XdgFolder(Lumo::XdgKind::Data); break;
  case CSIDL_PERSONAL: {
    const char* h = std::getenv("HOME");
    p = h ? h : "";
    break;
  }
  default: return E_INVALIDARG;
  }
  if (p.empty() || p.size() >= static_cast<size_t>(MAX_PATH))
    return E_FAIL;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return S_OK;
}
