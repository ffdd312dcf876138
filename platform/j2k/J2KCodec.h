#pragma once
// The JPEG 2000 codec library "j2k-codec.dll": its nine entry points, by their
// decorated names, over OpenJPEG. RegisterJ2KCodecLibrary puts them in the
// in-process library table, where LoadLibrary and GetProcAddress find them.

#include <cstdint>

// The caller's stream: seek to an absolute offset (0 on success) and read up
// to size bytes (the count read). The third entry is not called.
struct J2K_Callbacks {
  int (*seek)(long offset, void* user);
  int (*read)(void* buffer, int size, void* user);
  void (*close)(void* user);
};

using J2K_getVersion_t = int (*)();
using J2K_OpenCustom_t = void* (*)(const J2K_Callbacks* callbacks, void* user);
using J2K_OpenFile_t = void* (*)(const char* name);
using J2K_Close_t = int (*)(void* handle);
using J2K_GetInfo_t = int (*)(void* handle, int* width, int* height, int* components);
using J2K_GetResolutionDimensions_t = int (*)(void* handle, int level, int* width, int* height);
// Decodes into *buffer (at least *size bytes, rows *pitch bytes apart) as
// 32-bit 0xAARRGGBB words for the options "bpp=4,rl=0". 0 on success.
using J2K_Decode_t = int (*)(void* handle, unsigned char** buffer, int* size, const char* options,
                             int* pitch);
using J2K_getLastError_t = int (*)();
using J2K_getErrorStr_t = const char* (*)(int code);

// The library's name and the version it reports.
constexpr const char* kJ2KCodecLibrary = "j2k-codec.dll";
constexpr int kJ2KCodecVersion = 0x120100;

// Error codes of the codec.
enum {
  J2K_OK = 0,
  J2K_ERR_STREAM = 1,   // the stream could not be read
  J2K_ERR_FORMAT = 2,   // neither a JP2 file nor a J2K codestream
  J2K_ERR_HEADER = 3,   // the header does not decode
  J2K_ERR_DECODE = 4,   // the image data do not decode
  J2K_ERR_ARGUMENT = 5, // a bad handle, buffer, size or option
  J2K_ERR_UNSUPPORTED = 6,
};

namespace Lumo {
// Adds "j2k-codec.dll" with its nine functions to the library table (once).
void RegisterJ2KCodecLibrary();
} // namespace Lumo
