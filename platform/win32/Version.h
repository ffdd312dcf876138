#pragma once
// version.dll: the version resource of a file. Only the program itself carries one
// here (its product version); every other file has none.

#include "platform/win32/WinTypes.h"

DWORD GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle);
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void* data);
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length);
using GetFileVersionInfoSizeAFunc = DWORD (*)(LPCSTR, DWORD*);
using GetFileVersionInfoAFunc = BOOL (*)(LPCSTR, DWORD, DWORD, void*);
using VerQueryValueAFunc = BOOL (*)(const void*, LPCSTR, void**, UINT*);

namespace Lumo {
// The product version the program's version resource holds.
constexpr const char* kProgramProductVersion = "v1.1";
} // namespace Lumo
