#pragma once
// shell32 / shfolder: the special folders, mapped onto the XDG folders, and opening
// web addresses.

#include "platform/win32/WinTypes.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr int MAX_PATH = 260;

// The common application-data folder is the per-user $XDG_DATA_HOME (a folder every
// account could write to would let other users tamper with a player's files);
// LUMO_COMMON_APPDATA overrides it. The path has no trailing separator.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
using SHGetFolderPathAFunc = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);

// Opens an http or https address in the user's browser (verb "open" or none); any
// other scheme, a file, or an address with blanks or control characters is refused
// with SE_ERR_NOASSOC. Above 32 is success.
constexpr int SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
