#pragma once
// kernel32 and winmm as the program uses them: tick counts on the host's one wrapping
// millisecond clock, Sleep, the in-process library table behind LoadLibrary and
// GetProcAddress, the last-error value, debugger output, global memory blocks and the
// ANSI/wide conversion of the "C" code page (Latin-1).

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

// Error codes.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Time.
DWORD GetTickCount();
DWORD timeGetTime();
UINT timeBeginPeriod(UINT ms);
UINT timeEndPeriod(UINT ms);
void Sleep(DWORD ms);

// Errors and threads.
DWORD GetLastError();
void SetLastError(DWORD code);
DWORD GetCurrentThreadId();

// Libraries.
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// Debugger output.
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

// Global memory blocks (clipboard data).
using HGLOBAL = HANDLE;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);

// Code pages: the "C" locale's single-byte code page is Latin-1.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x1;
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault);

// The process's command line as Windows hands it over: the program's name, then
// the arguments separated by blanks, those with blanks in double quotes.
LPSTR GetCommandLineA();

// Named mutexes: a lock file in the per-user runtime folder, held with flock, so a
// crashed holder never keeps it. A name already held (by this or another process)
// gives a handle with the last error ERROR_ALREADY_EXISTS, not owned.
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);

// winmm's PlaySoundA for a sound file, played asynchronously through the host.
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_FILENAME = 0x00020000;
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);

// Working directory.
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

namespace Lumo {

// The in-process library table. Stand-ins register their entry points by library name
// (compared without regard to case; a leading ".\" or folder is ignored):
//   RegisterLibraryFunction("ddraw.dll", "DirectDrawCreateEx", &MyDirectDrawCreateEx);
void RegisterLibrary(const std::string& library);
void RegisterLibraryFunction(const std::string& library, const std::string& function, FARPROC fn);
template <class F>
void RegisterLibraryFunction(const std::string& library, const std::string& function, F* fn) {
  RegisterLibraryFunction(library, function, reinterpret_cast<FARPROC>(fn));
}
// Test switches: a missing library does not load; a missing function is not found.
void SetLibraryMissing(const std::string& library, bool missing = true);
void SetLibraryFunctionMissing(const std::string& library, const std::string& function,
                               bool missing = true);
void ClearLibrarySwitches();
// Loads still held (LoadLibrary without FreeLibrary) of one library.
int LibraryLoadCount(const std::string& library);

// The command line GetCommandLineA answers instead of the process's own (tests);
// null goes back to the process's own.
void SetCommandLineForTest(const char* commandLine);

// The per-user runtime folder ($XDG_RUNTIME_DIR, else a private folder in /tmp),
// created with mode 0700 when missing; empty when it is not ours or others may write
// to it.
std::string PrivateRuntimeFolder();

// Debugger output goes to stderr when LUMO_DEBUG is set; tests can also collect it.
void SetDebugOutputCapture(std::vector<std::string>* lines);

// Latin-1 <-> UTF-8 of clipboard and box texts; characters above 255 become '?'.
std::string Latin1ToUtf8(std::string_view s);
std::string Utf8ToLatin1(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);

} // namespace Lumo
