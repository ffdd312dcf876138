/*
 * Answers two Windows shell requests: where a special folder lies, and opening a web address
 * through the host. Both check their input first and report failure only through the return value.
 */
#include "platform/win32/ShellFolders.h"

#include <cstring>
#include <string>

#include "platform/host/Host.h"
#include "platform/win32/XdgFolders.h"

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (!path)
    return E_INVALIDARG;
  // The caller's buffer holds an empty string on every failure after this point.
  path[0] = 0;
  std::string p;
  // Only the low byte names the folder, so flag bits above it are ignored: 0x801A is treated as
  // 0x1A.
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
  // At most 259 characters fit in MAX_PATH with the closing NUL.
  if (p.empty() || p.size() >= static_cast<size_t>(MAX_PATH))
    return E_FAIL;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return S_OK;
}

namespace {
HINSTANCE ShellResult(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// Only s is folded, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n)
    return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}
} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  if (!file || (verb && std::strcmp(verb, "open") != 0))
    return ShellResult(SE_ERR_NOASSOC);
  std::string url = file;
  // Only a web address is ever opened: a path or another scheme could start a program.
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
    return ShellResult(SE_ERR_NOASSOC);
  // As unsigned values, bytes from 0x80 up are not mistaken for control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F)
      return ShellResult(SE_ERR_NOASSOC);
  return ShellResult(Lumo::GetHost().OpenUrl(url) ? 42 : 2); // 2: ERROR_FILE_NOT_FOUND
}
