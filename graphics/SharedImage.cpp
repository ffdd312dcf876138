/*
 * Counts the handles that hold a shared image record. Copying or assigning attaches to the record,
 * and Release drops the count and notifies the image owner when it reaches 0. A handle may carry
 * an unshared image instead, deleted on release if the handle owns it.
 */
#include "graphics/SharedImage.h"

#include "graphics/DDImage.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

namespace {

void Attach(SharedImage* shared) {
  if (shared)
    shared->mRefCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The copy borrows the unshared image, so it must not use it after the owner releases it.
SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : mSharedImage(other.mSharedImage), mUnsharedImage(other.mUnsharedImage),
      mOwnsUnshared(false) {
  Attach(mSharedImage);
}

SharedImageHandle::~SharedImageHandle() { Release(); }

void SharedImageHandle::Release() {
  if (mOwnsUnshared)
    delete mUnsharedImage;
  mUnsharedImage = nullptr;
  mOwnsUnshared = false;
  if (mSharedImage) {
    // fetch_sub returns the count before the decrement, so 1 means the last handle left.
    if (mSharedImage->mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      GetImageOwner()->SetSharedImagesChanged();
  }
  mSharedImage = nullptr;
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other) {
  if (&other == this)
    return *this;
  // Attach before letting go, so that h = h (or a copy of the same record) never
  // drops the record's count to 0 on the way.
  SharedImage* shared = other.mSharedImage;
  Attach(shared);
  Release();
  mSharedImage = shared;
  return *this;
}

SharedImageHandle& SharedImageHandle::operator=(SharedImage* sharedImage) {
  Attach(sharedImage);
  Release();
  mSharedImage = sharedImage;
  return *this;
}

MemoryImage* SharedImageHandle::GetImage() const {
  if (mUnsharedImage)
    return mUnsharedImage;
  if (mSharedImage)
    return mSharedImage->mImage;
  return nullptr;
}

DDImage* SharedImageHandle::GetDDImage() const {
  return mSharedImage ? mSharedImage->mImage : nullptr;
}

} // namespace Lumo
