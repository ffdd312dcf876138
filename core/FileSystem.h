#pragma once
// The disk helper every file access goes through. Paths may use "\" or "/";
// a name that does not exist exactly is looked up again without regard to
// (ASCII) case, component by component.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Lumo {

// "\" becomes "/"; every missing component is replaced by the one name in its
// folder that matches it case-blind (the first in byte order when several do).
// The part from the first component that cannot be found on is kept as given.
std::string ResolvePathNoCase(const std::string& path);
// For a file about to be created: the folder part is resolved as above; the last
// name is resolved case-blind when a file of that name exists, else kept.
std::string ResolveNewPathNoCase(const std::string& path);
// fopen of the resolved path: read modes ("r", "rb", "r+") resolve the whole path,
// the other modes resolve with ResolveNewPathNoCase. Null on failure.
FILE* OpenFileNoCase(const std::string& path, const char* mode);

// True when the path names an existing file or folder (case-blind).
bool FileExists(const std::string& path);
// True when the path names an existing folder (case-blind).
bool IsDirectory(const std::string& path);
// Reads the whole file; false (and out empty) when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

} // namespace Lumo
