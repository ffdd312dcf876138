// Loading manifest records into images, sounds and fonts, and unloading them again.

#include "core/ResourceManager.h"

#include <memory>

#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "graphics/ImageFont.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "sound/SoundManager.h"

namespace Lumo {

// ---------------------------------------------------------------------------------
// Records

void ResourceManager::ImageRes::DeleteResource() { mImage.Release(); }

// Frees the sound in the manager it was loaded into, then resets both fields, so a second call
// does nothing. An id of -1 means no sound is loaded.
void ResourceManager::SoundRes::DeleteResource() {
  if (mSoundId >= 0 && mSoundManager)
    mSoundManager->ReleaseSound(mSoundId);
  mSoundId = -1;
  mSoundManager = nullptr;
}

// Deleting a record frees its font even if it was never unloaded; after an unload both pointers
// are null and nothing is freed twice.
ResourceManager::FontRes::~FontRes() { FontRes::DeleteResource(); }

// The font goes before the image it was built on. mImage is set only for a font made from an image
// file and is null otherwise.
void ResourceManager::FontRes::DeleteResource() {
  delete mFont;
  mFont = nullptr;
  delete mImage;
  mImage = nullptr;
}

// ---------------------------------------------------------------------------------
// Images

namespace {

// Sets the colour of alpha-only image files for the one load it brackets.
class ScopedAlphaColor {
public:
  explicit ScopedAlphaColor(uint32_t color) { ImageLib::AlphaColor = color; }
  // Puts back the fixed default rather than the former value, so these scopes must not be nested.
  ~ScopedAlphaColor() { ImageLib::AlphaColor = 0xFFFFFF; }
};

} // namespace

bool ResourceManager::DoLoadImage(ImageRes* res) {
  bool isNew = false;
  SharedImageHandle handle;
  {
    // The scope closes before the alpha files are read below, so they are read with the default
    // colour.
    ScopedAlphaColor alphaColor(res->mAlphaColor);
    handle = mServices->AcquireSharedImage(res->mPath, res->mVariant, &isNew);
  }
  DDImage* image = handle.GetDDImage();
  if (!image)
    return Fail(StrFormat("Failed to load image: %s", res->mPath.c_str()));

  // Alpha files are merged only into an image that this call brought in; one already in the shared
  // cache is used as it stands. A failure returns before the record gets the handle.
  if (isNew) {
    if (!res->mAlphaImage.empty() && !LoadAlphaImage(res, image))
      return false;
    if (!res->mAlphaGridImage.empty() && !LoadAlphaGridImage(res, image))
      return false;
  }

  image->CommitBits();
  image->mPurgeBits = res->mPurgeBits;
  if (res->mDDSurface) {
    image->CommitBits();
    if (!image->mHasAlpha) {
      image->mWantDDSurface = true;
      image->mPurgeBits = true;
    }
  }
  if (res->mPalettize) {
    if (image->mSurface)
      image->mWantPal = true;
    else
      image->Palettize();
  }
  if (res->mA4R4G4B4)
    image->mD3DFlags |= 4;
  if (res->mA8R8G8B8)
    image->mD3DFlags |= 8;
  if (res->mMinimizeSubdivisions)
    image->mD3DFlags |= 1;
  // The image owns its copy of the animation data. A shared image may already carry one, so the
  // old copy is deleted first.
  if (res->mAnimInfo.mType != ImageAnimation::TYPE_NONE) {
    delete image->mAnimInfo;
    image->mAnimInfo = new ImageAnimation(res->mAnimInfo);
  }
  image->mNumRows = res->mRows;
  image->mNumCols = res->mCols;
  // Tests the image's flag, not the record's, because the surface branch above may have set it.
  // Palettizing and the alpha merge come earlier, while the bits are still there.
  if (image->mPurgeBits)
    image->PurgeBits();

  // The record is published last, so a lookup on another thread never sees an image
  // that is still being set up.
  {
    std::lock_guard lock(mLock);
    res->mImage = handle;
  }
  ResourceLoaded(res);
  return true;
}

bool ResourceManager::LoadAlphaImage(ImageRes* res, DDImage* image) {
  std::unique_ptr<ImageLib::Image> alpha(ImageLib::ReadImageFile(res->mAlphaImage, true));
  if (!alpha)
    return Fail(StrFormat("Failed to load image: %s", res->mAlphaImage.c_str()));
  if (alpha->GetWidth() != image->GetWidth() || alpha->GetHeight() != image->GetHeight())
    return Fail(StrFormat("AlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                          res->mAlphaImage.c_str()));
  uint32_t* bits = image->GetBits();
  const uint32_t* src = alpha->GetBits();
  if (!bits || !src)
    return Fail(StrFormat("Failed to load image: %s", res->mAlphaImage.c_str()));
  size_t count = size_t(image->GetWidth()) * size_t(image->GetHeight());
  // The lowest byte of each source pixel becomes the alpha, and the colour stays: 0xFF102030 with
  // a source pixel of 0xFF808080 gives 0x80102030.
  for (size_t i = 0; i < count; ++i)
    bits[i] = (bits[i] & 0x00FFFFFF) | ((src[i] & 0xFF) << 24);
  image->BitsChanged();
  return true;
}

bool ResourceManager::LoadAlphaGridImage(ImageRes* res, DDImage* image) {
  std::unique_ptr<ImageLib::Image> grid(ImageLib::ReadImageFile(res->mAlphaGridImage, true));
  if (!grid)
    return Fail(StrFormat("Failed to load image: %s", res->mAlphaGridImage.c_str()));
  // rows and cols are at least 1: the manifest reader refuses anything less.
  int cellWidth = image->GetWidth() / res->mCols;
  int cellHeight = image->GetHeight() / res->mRows;
  if (grid->GetWidth() != cellWidth || grid->GetHeight() != cellHeight)
    return Fail(StrFormat("GridAlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                          res->mAlphaGridImage.c_str()));
  uint32_t* bits = image->GetBits();
  const uint32_t* src = grid->GetBits();
  if (!bits || !src)
    return Fail(StrFormat("Failed to load image: %s", res->mAlphaGridImage.c_str()));
  // Walk the pixels the cells cover, so that the work is bounded by the image.
  int width = image->GetWidth();
  // Pixels left over by the division keep their alpha: a width of 100 with 3 columns gives cells
  // of 33 and covers 99. With more columns than pixels the cell width is 0, the loop does not run
  // and the remainder by zero is never reached.
  int coveredWidth = cellWidth * res->mCols;
  int coveredHeight = cellHeight * res->mRows;
  for (int y = 0; y < coveredHeight; ++y) {
    uint32_t* row = bits + size_t(y) * size_t(width);
    const uint32_t* gridRow = src + size_t(y % cellHeight) * size_t(cellWidth);
    for (int x = 0; x < coveredWidth; ++x)
      row[x] = (row[x] & 0x00FFFFFF) | ((gridRow[x % cellWidth] & 0xFF) << 24);
  }
  image->BitsChanged();
  return true;
}

// ---------------------------------------------------------------------------------
// Sounds

bool ResourceManager::DoLoadSound(SoundRes* res) {
  SoundManager* sounds = mServices->GetSoundManager();
  // A missing sound manager and a full one both end as a negative id and give the same error text.
  int id = sounds ? sounds->GetFreeSoundId() : -1;
  if (id < 0)
    return Fail("Out of free sound ids");
  if (!sounds->LoadSoundInto(id, res->mPath))
    return Fail(StrFormat("Failed to load sound: %s", res->mPath.c_str()));
  // A negative volume, the record's default, means none was given; 0 is a real volume and is
  // applied.
  if (res->mVolume >= 0)
    sounds->SetBaseVolume(id, res->mVolume);
  if (res->mPanning != 0)
    sounds->SetBasePan(id, res->mPanning);
  {
    std::lock_guard lock(mLock);
    res->mSoundId = id;
    res->mSoundManager = sounds;
  }
  ResourceLoaded(res);
  return true;
}

// ---------------------------------------------------------------------------------
// Fonts

bool ResourceManager::DoLoadFont(FontRes* res) {
  Font* font = nullptr;
  MemoryImage* fontImage = nullptr;
  // The sources are tried in order: system font, image file, reference to another font, and last a
  // font file. Nothing is stored in the record until the font has passed the checks below.
  if (res->mSysFont) {
    bool bold = res->mBold;
    bool simulateBold = false;
    if (IsWin9x()) {
      simulateBold = bold;
      bold = false;
    }
    auto* sysFont = new SysFont(res->mPath, res->mSize, bold, res->mItalic, res->mUnderline);
    sysFont->mDrawShadow = res->mShadow;
    sysFont->mSimulateBold = simulateBold;
    font = sysFont;
  } else if (!res->mImagePath.empty()) {
    DDImage* image = mServices->LoadImageFile(res->mImagePath, true);
    if (!image)
      return Fail(StrFormat("Failed to load image: %s", res->mImagePath.c_str()));
    fontImage = image;
    font = new ImageFont(image, res->mPath);
  } else if (res->mPath.compare(0, 5, "!ref:") == 0) {
    std::string refId = res->mPath.substr(5);
    // "!ref:Title" looks up "Title". The record gets a duplicate, because each record deletes its
    // own font.
    Font* ref = GetFont(refId);
    if (!ref)
      return Fail("Ref font not found: " + refId);
    font = ref->Duplicate();
  } else {
    font = new ImageFont(res->mPath, mApp);
  }

  if (auto* imageFont = dynamic_cast<ImageFont*>(font)) {
    if (!imageFont->mFontData || !imageFont->mFontData->mInitialized) {
      // The record does not own these two yet, so they must be freed here.
      delete font;
      delete fontImage;
      return Fail(StrFormat("Failed to load font: %s", res->mPath.c_str()));
    }
    if (!res->mTags.empty()) {
      // Tags are separated by commas, blanks, carriage returns, line feeds and tabs.
      const std::string& tags = res->mTags;
      size_t start = 0;
      // Empty pieces are skipped: "A, B" adds "A" from 0 to 1, finds nothing between the comma and
      // the blank, then adds "B".
      while (start < tags.size()) {
        size_t end = tags.find_first_of(", \r\n\t", start);
        if (end == std::string::npos)
          end = tags.size();
        if (end > start)
          imageFont->AddTag(StringToWString(tags.substr(start, end - start)));
        start = end + 1;
      }
      imageFont->EnsureActiveLayers();
    }
  }

  {
    std::lock_guard lock(mLock);
    res->mFont = font;
    res->mImage = fontImage;
  }
  ResourceLoaded(res);
  return true;
}

} // namespace Lumo
