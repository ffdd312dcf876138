// JPEG 2000 images through the codec library's function table, found by name
// on first use.

#include <memory>
#include <mutex>

#include "graphics/ImageLibReaders.h"
#include "platform/j2k/J2KCodec.h"
#include "platform/win32/WinBase.h"

namespace Lumo::ImageLib {

namespace {

// Decodes JPEG 2000 images through a codec library loaded at run time, with one shared record
// holding its module handle and entry points under a mutex. OpenJPEG2000Codec loads the module,
// the first decode resolves the functions, and CloseJPEG2000Codec unloads it. DecodeJPEG2000
// copies the pointers it needs while holding the lock and then works without it, so decodes must
// have finished before the codec is closed. The codec pulls its bytes through callbacks that
// forward to the caller's ImageSource.
struct J2KLibrary {
  std::mutex mutex;
  HMODULE module = nullptr;
  bool lookedUp = false;
  J2K_getVersion_t getVersion = nullptr;
  J2K_OpenCustom_t openCustom = nullptr;
  J2K_OpenFile_t openFile = nullptr;
  J2K_Close_t close = nullptr;
  J2K_GetInfo_t getInfo = nullptr;
  J2K_GetResolutionDimensions_t getResolutionDimensions = nullptr;
  J2K_Decode_t decode = nullptr;
  J2K_getLastError_t getLastError = nullptr;
  J2K_getErrorStr_t getErrorStr = nullptr;
};

J2KLibrary& Library() {
  static J2KLibrary library;
  return library;
}

template <typename F> bool Find(HMODULE module, const char* name, F& out) {
  out = reinterpret_cast<F>(GetProcAddress(module, name));
  return out != nullptr;
}

// The caller holds lib.mutex. The function pointers stay as they were; a null module is what keeps
// EnsureEntryPoints from using them.
void FreeLocked(J2KLibrary& lib) {
  if (lib.module)
    FreeLibrary(lib.module);
  lib.module = nullptr;
}

// The entry points, looked up on the first call; false (and the library freed)
// when one is missing or the version is too old.
bool EnsureEntryPoints(J2KLibrary& lib) {
  if (!lib.module)
    return false;
  if (lib.lookedUp)
    return true;
  HMODULE m = lib.module;
  // The number after @ is the stdcall argument size in bytes, 4 for each 32-bit argument: @20 for
  // the five arguments of the decode call.
  bool ok = Find(m, "_J2K_getVersion@0", lib.getVersion) &&
            Find(m, "_J2K_OpenCustom@8", lib.openCustom) &&
            Find(m, "_J2K_OpenFile@4", lib.openFile) && Find(m, "_J2K_Close@4", lib.close) &&
            Find(m, "_J2K_GetInfo@16", lib.getInfo) &&
            Find(m, "_J2K_GetResolutionDimensions@16", lib.getResolutionDimensions) &&
            Find(m, "_J2K_Decode@20", lib.decode) &&
            Find(m, "_J2K_getLastError@0", lib.getLastError) &&
            Find(m, "_J2K_getErrorStr@4", lib.getErrorStr);
  // The version is asked for only when each lookup succeeded, so getVersion is not null here.
  if (!ok || lib.getVersion() < 0x120000) {
    FreeLocked(lib);
    return false;
  }
  lib.lookedUp = true;
  return true;
}

int SourceSeek(long offset, void* user) {
  return static_cast<ImageSource*>(user)->Seek(offset) ? 0 : -1;
}

int SourceRead(void* buffer, int size, void* user) {
  // A negative size must stop here, because the cast to size_t would make it huge.
  if (size <= 0)
    return 0;
  return static_cast<int>(static_cast<ImageSource*>(user)->Read(buffer, static_cast<size_t>(size)));
}

// Nothing to close: the source belongs to the caller of DecodeJPEG2000.
void SourceClose(void*) {}

} // namespace

void OpenJPEG2000Codec() {
  J2KLibrary& lib = Library();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (lib.module)
    return;
  RegisterJ2KCodecLibrary();
  lib.module = LoadLibraryA(kJ2KCodecLibrary);
  // A newly loaded module may sit at another address, so its functions have to be looked up again.
  lib.lookedUp = false;
}

void CloseJPEG2000Codec() {
  J2KLibrary& lib = Library();
  std::lock_guard<std::mutex> lock(lib.mutex);
  FreeLocked(lib);
  lib.lookedUp = false;
}

Image* DecodeJPEG2000(ImageSource& source) {
  J2KLibrary& lib = Library();
  J2K_OpenCustom_t openCustom;
  J2K_Close_t close;
  J2K_GetInfo_t getInfo;
  J2K_GetResolutionDimensions_t getDimensions;
  J2K_Decode_t decode;
  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!EnsureEntryPoints(lib))
      return nullptr;
    openCustom = lib.openCustom;
    close = lib.close;
    getInfo = lib.getInfo;
    getDimensions = lib.getResolutionDimensions;
    decode = lib.decode;
  }

  J2K_Callbacks callbacks{SourceSeek, SourceRead, SourceClose};
  void* handle = openCustom(&callbacks, &source);
  if (!handle)
    return nullptr;
  int width = 0, height = 0, components = 0;
  // The second call overwrites width and height, and those values size the image.
  if (getInfo(handle, &width, &height, &components) != 0 ||
      getDimensions(handle, 0, &width, &height) != 0) {
    close(handle);
    return nullptr;
  }
  std::unique_ptr<Image> image(NewImage(width, height));
  if (!image) {
    close(handle);
    return nullptr;
  }
  auto* buffer = reinterpret_cast<unsigned char*>(image->mBits);
  // The decoder writes straight into the image's pixels, four bytes each: 100 x 50 gives a size of
  // 20000 and a pitch of 400.
  int size = width * height * 4;
  int pitch = width * 4;
  int result = decode(handle, &buffer, &size, "bpp=4,rl=0", &pitch);
  // Closing before the result is tested releases the handle on both outcomes.
  close(handle);
  if (result != 0)
    return nullptr;
  size_t count = size_t(width) * size_t(height);
  // Forces full alpha whatever the decoder left in the top byte: 0x00123456 becomes 0xFF123456.
  for (size_t i = 0; i < count; i++)
    image->mBits[i] |= 0xFF000000u;
  return image.release();
}

} // namespace Lumo::ImageLib
