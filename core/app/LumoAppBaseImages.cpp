// The memory-image set, images from files, copies and tints, and the shared-image
// cache.
#include <algorithm>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/ImageLib.h"

namespace Lumo {

// The lock for the image set and the shared-image map. With a display it is the display's own
// lock, so image walks and presenting exclude each other; before there is one, the base class
// supplies it.
CriticalSection& LumoAppBase::GetImageLock() {
  return mDDInterface ? mDDInterface->GetLock() : ImageOwner::GetImageLock();
}

void LumoAppBase::Remove3DData(MemoryImage* image) {
  if (mDDInterface)
    mDDInterface->Remove3DData(image);
}

// Without a display nothing can be recovered: the result is false and the buffer is left alone.
bool LumoAppBase::RecoverBits(MemoryImage* image, uint32_t* bits) {
  return mDDInterface && mDDInterface->RecoverBits(image, bits);
}

const NativeDisplay* LumoAppBase::GetNativeDisplay() {
  return mDDInterface ? mDDInterface->GetNativeDisplay() : nullptr;
}

// The walks hold the display lock: the loading thread adds images meanwhile.
void LumoAppBase::ReinitAllImages() {
  ScopedLock lock(GetImageLock());
  for (MemoryImage* image : mMemoryImageSet)
    image->Reinit();
}

void LumoAppBase::DeleteAllImagesNativeData() {
  ScopedLock lock(GetImageLock());
  for (MemoryImage* image : mMemoryImageSet)
    image->DeleteNativeData();
}

void LumoAppBase::DeleteAllImagesExtraData() {
  ScopedLock lock(GetImageLock());
  for (MemoryImage* image : mMemoryImageSet)
    image->DeleteExtraData();
}

// Returns null when the file cannot be read; otherwise the caller owns the new image. It also
// works without a display, in which case the image is made with a null interface.
DDImage* LumoAppBase::LoadImageFile(const std::string& path, bool commit) {
  ImageLib::Image* file = ImageLib::ReadImageFile(path, true);
  if (!file)
    return nullptr;
  auto* image = new DDImage(mDDInterface ? mDDInterface->GetDDInterface() : nullptr);
  image->mFilePath = path;
  image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
  delete file;
  return image;
}

MemoryImage* LumoAppBase::DuplicateImageRect(Image* source, const Rect& r) {
  auto* image = new DDImage(mDDInterface ? mDDInterface->GetDDInterface() : nullptr);
  image->Create(r.mWidth, r.mHeight);
  Graphics g(image);
  // The source is shifted so that the corner of the rectangle lands at 0, 0. For a rectangle at
  // 10, 20 it is drawn at -10, -20.
  g.DrawImage(source, -r.mX, -r.mY);
  source->CopyAttributes(image);
  return image;
}

MemoryImage* LumoAppBase::DuplicateImage(Image* source) {
  return DuplicateImageRect(source, Rect(0, 0, source->mWidth, source->mHeight));
}

// Changes the image in place; an image that is not a MemoryImage or has no pixels is left as it
// is.
void LumoAppBase::TintImage(Image* image, const Color& c) {
  auto* m = dynamic_cast<MemoryImage*>(image);
  if (!m)
    return;
  uint32_t* px;
  size_t n;
  // With a palette it is enough to tint its 256 entries, since the pixels are only indices into
  // it.
  if (m->mColorTable) {
    px = m->mColorTable;
    n = 256;
  } else {
    px = m->GetBits();
    n = static_cast<size_t>(m->mWidth) * static_cast<size_t>(m->mHeight);
  }
  if (!px)
    return;
  int comp[4] = {c.mRed, c.mGreen, c.mBlue, c.mAlpha};
  // One component above 255 switches all four channels to the brightening formula, which clamps:
  // 200 tinted by 510 gives 400 and is stored as 255. Otherwise the product is shifted by 8 bits,
  // so 200 tinted by 128 gives 100.
  bool brighten = comp[0] > 255 || comp[1] > 255 || comp[2] > 255 || comp[3] > 255;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = px[i];
    int ch[4] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
                 static_cast<int>(p >> 24)};
    for (int k = 0; k < 4; ++k)
      ch[k] = brighten ? std::min(ch[k] * comp[k] / 255, 255) : (ch[k] * comp[k]) >> 8;
    px[i] = (static_cast<uint32_t>(ch[3]) << 24) | (static_cast<uint32_t>(ch[0]) << 16) |
            (static_cast<uint32_t>(ch[1]) << 8) | static_cast<uint32_t>(ch[2]);
  }
  // The pixels were written directly, so the image has to be told afterwards.
  m->BitsChanged();
}

// File and variant are compared without regard to case. A file that cannot be loaded still leaves
// a record, with a null image, and later calls get that record without another attempt to load
// while it exists.
SharedImageHandle LumoAppBase::AcquireSharedImage(const std::string& file, const std::string& variant, bool* isNew) {
  // A second caller of a record still being made waits for it here instead of
  // getting it without its image; the display lock is not held while loading.
  std::lock_guard<std::mutex> loading(mSharedImageLoadMutex);
  SharedImageHandle handle;
  bool inserted = false;
  SharedImage* record;
  {
    ScopedLock lock(GetImageLock());
    auto key = std::make_pair(StringToUpper(file), StringToUpper(variant));
    auto it = mSharedImageMap.find(key);
    if (it == mSharedImageMap.end()) {
      it = mSharedImageMap.emplace(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).first;
      inserted = true;
    }
    record = &it->second;
    // Taken under the lock, so ReleaseUnusedSharedImages cannot remove the new record before the
    // handle refers to it.
    handle = record;
  }
  if (isNew)
    *isNew = inserted;
  if (inserted) {
    // A name that starts with '!' stands for no file: it gets a new image without loaded pixels.
    DDImage* image = !file.empty() && file[0] == '!'
                         ? new DDImage(mDDInterface ? mDDInterface->GetDDInterface() : nullptr)
                         : LoadImageFile(file, false);
    ScopedLock lock(GetImageLock());
    record->mImage = image;
  }
  return handle;
}

void LumoAppBase::ReleaseUnusedSharedImages() {
  ScopedLock lock(GetImageLock());
  // Clearing the flag before the walk means that a change flagged meanwhile is kept for the next
  // call. With no change the walk is skipped, which matters because this runs on each update.
  if (!mSharedImagesChanged.exchange(false))
    return;
  for (auto it = mSharedImageMap.begin(); it != mSharedImageMap.end();) {
    if (it->second.mRefCount.load() == 0) {
      delete it->second.mImage;
      it = mSharedImageMap.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace Lumo
