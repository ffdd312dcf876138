#pragma once
// The one function table of an audio library, shared and counted: the first user
// loads the library (a missing one is a fatal box), the last one to let go frees it.

#include <mutex>

#include "platform/win32/WinUser.h"
#include "sound/SoundFatal.h"

namespace Lumo {

template <class Instance>
class SharedLibraryInstance {
public:
  explicit SharedLibraryInstance(const char* missingText) : mMissingText(missingText) {}

  // Null when the library or one of the functions it needs is missing.
  Instance* Acquire() {
    std::lock_guard<std::mutex> g(mMutex);
    ++mRefs;
    if (!mInstance) {
      mInstance = new Instance();
      if (!mInstance->mModule)
        SoundFatalBox(mMissingText, "Error", MB_ICONERROR);
    }
    return mInstance->mReady ? mInstance : nullptr;
  }

  void Release() {
    std::lock_guard<std::mutex> g(mMutex);
    if (!mInstance)
      return;
    if (--mRefs <= 0) {
      delete mInstance;
      mInstance = nullptr;
      mRefs = 0;
    }
  }

  // The loaded table without taking a reference, null when there is none.
  Instance* Current() {
    std::lock_guard<std::mutex> g(mMutex);
    return mInstance && mInstance->mReady ? mInstance : nullptr;
  }

private:
  const char* mMissingText;
  std::mutex mMutex;
  Instance* mInstance = nullptr;
  int mRefs = 0;
};

} // namespace Lumo
