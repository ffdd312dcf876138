/*
 * Holds an image's pixels as ARGB words or as a palette with indices, and derives from them the
 * premultiplied native words and two run-length tables when they are first asked for. Code that
 * writes pixels takes the words from GetBits and ends with BitsChanged, which drops the derived
 * forms and marks the transparency flags stale; CommitBits later rescans the alphas to renew the
 * flags. When the words are missing, GetBits rebuilds them from the palette, the native data or
 * the owner's textures, in that order. The owner's image set is changed under the owner's lock,
 * but the pixel buffers take no lock here.
 */
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <cstring>

#include "graphics/FrameRecorder.h"
#include "graphics/NativeDisplay.h"

namespace Lumo {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words assume little-endian");

// ---------------------------------------------------------------- image owner

void ImageOwner::AddMemoryImage(MemoryImage* image) {
  ScopedLock lock(GetImageLock());
  mMemoryImageSet.insert(image);
}

void ImageOwner::RemoveMemoryImage(MemoryImage* image) {
  ScopedLock lock(GetImageLock());
  mMemoryImageSet.erase(image);
  // Runs with the image lock still held, so an override of Remove3DData must expect to be entered
  // under it.
  Remove3DData(image);
}

void ImageOwner::Remove3DData(MemoryImage*) {}

bool ImageOwner::RecoverBits(MemoryImage*, uint32_t*) { return false; }

namespace {

// Made on first use, so an image constructed during static initialisation already finds an owner,
// and one that outlives it at exit.
ImageOwner& BuiltInOwner() {
  static ImageOwner owner;
  return owner;
}

std::atomic<ImageOwner*> gImageOwner{nullptr};

// The format native data takes when no display is known: 32-bit 0x00RRGGBB.
const NativeDisplay& DefaultDisplay() {
  static const NativeDisplay display = [] {
    NativeDisplay d;
    d.mRGBBits = 32;
    d.mRedMask = 0xFF0000;
    d.mGreenMask = 0xFF00;
    d.mBlueMask = 0xFF;
    d.mRedBits = d.mGreenBits = d.mBlueBits = 8;
    d.mRedShift = 16;
    d.mGreenShift = 8;
    d.mBlueShift = 0;
    return d;
  }();
  return display;
}

uint32_t* NewWords(size_t count) { return new uint32_t[count]; }

// Writes the countdown bytes of one row of run classes.
template <typename ClassOf> void BuildRunRow(uint8_t* out, int width, ClassOf classOf) {
  // Goes from right to left so that each byte can build on its right neighbour. Classes 1 1 0 0 0
  // give the bytes 2 1 3 2 1. A run of 300 pixels holds 255 in its first 46 bytes, so a reader
  // that steps by the byte lands inside the same run and reads on from there. No byte is 0, so
  // such a reader always advances.
  int remaining = 0;
  int nextClass = -1;
  for (int x = width - 1; x >= 0; x--) {
    int cls = classOf(x);
    remaining = (x == width - 1 || cls != nextClass) ? 1 : remaining + 1;
    nextClass = cls;
    out[x] = static_cast<uint8_t>(std::min(remaining, 255));
  }
}

// The alphas 1 to 254 share class 2, so a run of that class may mix alphas and has to be blended
// pixel by pixel.
int AlphaClass(uint32_t argb) {
  uint32_t a = argb >> 24;
  return a == 0 ? 0 : a == 255 ? 1 : 2;
}

} // namespace

ImageOwner* GetImageOwner() {
  ImageOwner* owner = gImageOwner.load(std::memory_order_acquire);
  return owner ? owner : &BuiltInOwner();
}

// The release store pairs with the acquire load in GetImageOwner: a thread that sees the new
// pointer also sees the object as it was when installed.
void SetImageOwner(ImageOwner* owner) { gImageOwner.store(owner, std::memory_order_release); }

// ---------------------------------------------------------------- native colours

uint32_t ToNativeColor(uint32_t argb, const NativeDisplay* display) {
  const NativeDisplay& d = display ? *display : DefaultDisplay();
  uint32_t a = argb >> 24;
  auto channel = [a](uint32_t c, int bits, int shift, int32_t mask) -> uint32_t {
    // With alpha 255 the factor is 256 and the channel stays exact; with alpha 0 it drops to 0. A
    // channel of 200 at alpha 127 gives 200 * 128 >> 8 = 100, and a 5-bit channel then keeps 100
    // >> 3 = 12.
    uint32_t premul = (c * (a + 1)) >> 8;
    uint32_t reduced = bits >= 8 ? premul : premul >> (8 - bits);
    return (reduced << shift) & static_cast<uint32_t>(mask);
  };
  return (a << 24) | channel((argb >> 16) & 0xFF, d.mRedBits, d.mRedShift, d.mRedMask) |
         channel((argb >> 8) & 0xFF, d.mGreenBits, d.mGreenShift, d.mGreenMask) |
         channel(argb & 0xFF, d.mBlueBits, d.mBlueShift, d.mBlueMask);
}

uint32_t FromNativeColor(uint32_t native, const NativeDisplay* display) {
  const NativeDisplay& d = display ? *display : DefaultDisplay();
  uint32_t a = native >> 24;
  auto channel = [a, native](int32_t maskBits, int shift, int bits) -> uint32_t {
    uint32_t m = static_cast<uint32_t>(maskBits);
    // Undoes the premultiplication in place, then moves the channel up to 8 bits. Continuing the
    // 5-bit example at shift 11: 12 at alpha 127 divides back to 24, which comes out as 192, not
    // 200, because the bits cut off by the display format are gone.
    uint32_t c = (((native & m) << 8) / (a + 1)) & m;
    return ((c << 8) >> (shift + bits)) & 0xFF;
  };
  return (a << 24) | (channel(d.mRedMask, d.mRedShift, d.mRedBits) << 16) |
         (channel(d.mGreenMask, d.mGreenShift, d.mGreenBits) << 8) |
         channel(d.mBlueMask, d.mBlueShift, d.mBlueBits);
}

// ---------------------------------------------------------------- palette

bool BuildPalette(const uint32_t* bits, uint8_t* indices, int width, int height,
                  uint32_t* palette) {
  // An empty image succeeds with palette and indices untouched, so the caller has to fill the
  // palette itself.
  if (width <= 0 || height <= 0)
    return true;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  // Colours found so far, sorted as unsigned numbers, each with its palette index.
  uint32_t sortedColors[256];
  uint8_t sortedIndex[256];
  int numColors = 1;
  palette[0] = bits[0];
  indices[0] = 0;
  sortedColors[0] = bits[0];
  sortedIndex[0] = 0;

  // The sorted arrays serve the binary search alone; the palette keeps the order of first
  // appearance. Pixels 5, 3, 5 give the palette 5, 3 and the indices 0, 1, 0, while the sorted
  // colours are 3, 5 with the indices 1, 0.
  for (size_t i = 1; i < count; i++) {
    uint32_t color = bits[i];
    const uint32_t* pos = std::lower_bound(sortedColors, sortedColors + numColors, color);
    int at = static_cast<int>(pos - sortedColors);
    if (at < numColors && sortedColors[at] == color) {
      indices[i] = sortedIndex[at];
      continue;
    }
    // Tested after the lookup, so an image of exactly 256 colours still fits and only a 257th
    // colour fails.
    if (numColors == 256)
      return false;
    std::memmove(sortedColors + at + 1, sortedColors + at,
                 sizeof(uint32_t) * static_cast<size_t>(numColors - at));
    std::memmove(sortedIndex + at + 1, sortedIndex + at, static_cast<size_t>(numColors - at));
    sortedColors[at] = color;
    sortedIndex[at] = static_cast<uint8_t>(numColors);
    palette[numColors] = color;
    indices[i] = static_cast<uint8_t>(numColors);
    numColors++;
  }
  return true;
}

// ---------------------------------------------------------------- MemoryImage

MemoryImage::MemoryImage() : MemoryImage(nullptr) {}

MemoryImage::MemoryImage(ImageOwner* app) : mApp(app ? app : GetImageOwner()) {
  mApp->AddMemoryImage(this);
}

// Duplicates each buffer the source holds. The texture pointer is not copied and stays null, since
// the textures belong to the source image.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other), mBitsChangedCount(other.mBitsChangedCount), mD3DFlags(other.mD3DFlags),
      mForcedMode(other.mForcedMode), mHasTrans(other.mHasTrans), mHasAlpha(other.mHasAlpha),
      mIsVolatile(other.mIsVolatile), mPurgeBits(other.mPurgeBits), mWantPal(other.mWantPal),
      mNativeDisplay(other.mNativeDisplay), mBitsChanged(other.mBitsChanged), mApp(other.mApp) {
  MemoryImage& source = const_cast<MemoryImage&>(other);
  size_t count = PixelCount();

  // A source with neither words nor palette has them made for the copy and freed again, so it ends
  // in the form it had. Copying therefore writes to the source for a while, const or not, and must
  // not run beside other uses of it.
  bool madeSourceBits = false;
  if (!source.mBits && !source.mColorTable) {
    source.ReadBits();
    madeSourceBits = source.mBits != nullptr;
  }
  if (source.mBits) {
    mBits = NewWords(count + 1);
    std::memcpy(mBits, source.mBits, sizeof(uint32_t) * count);
    mBits[count] = GUARD_WORD;
  }
  if (madeSourceBits)
    source.FreeBits();

  if (source.mColorTable && source.mColorIndices) {
    mColorTable = NewWords(256);
    std::memcpy(mColorTable, source.mColorTable, sizeof(uint32_t) * 256);
    mColorIndices = new uint8_t[count ? count : 1];
    std::memcpy(mColorIndices, source.mColorIndices, count);
  }
  if (source.mNativeAlphaData) {
    // The native data of a palettized image is the converted palette, 256 words, not one word per
    // pixel.
    size_t n = source.mColorTable ? 256 : count;
    mNativeAlphaData = NewWords(n ? n : 1);
    std::memcpy(mNativeAlphaData, source.mNativeAlphaData, sizeof(uint32_t) * n);
  }
  if (source.mRLAlphaData) {
    mRLAlphaData = new uint8_t[count ? count : 1];
    std::memcpy(mRLAlphaData, source.mRLAlphaData, count);
  }
  if (source.mRLAdditiveData) {
    mRLAdditiveData = new uint8_t[count ? count : 1];
    std::memcpy(mRLAdditiveData, source.mRLAdditiveData, count);
  }
  mApp->AddMemoryImage(this);
}

MemoryImage::~MemoryImage() {
  // The recorder and then the owner are told first, while the pixels are still there; the buffers
  // go last.
  if (mRecordMark != 0)
    FrameRecorder::ImageChanging(this);
  mApp->RemoveMemoryImage(this);
  FreeBits();
  FreeNativeData();
  FreeRunTables();
  FreePalette();
}

size_t MemoryImage::PixelCount() const {
  if (mWidth <= 0 || mHeight <= 0)
    return 0;
  return static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
}

void MemoryImage::FreeBits() {
  delete[] mBits;
  mBits = nullptr;
}

void MemoryImage::FreePalette() {
  delete[] mColorTable;
  mColorTable = nullptr;
  delete[] mColorIndices;
  mColorIndices = nullptr;
}

void MemoryImage::FreeNativeData() {
  delete[] mNativeAlphaData;
  mNativeAlphaData = nullptr;
}

void MemoryImage::FreeRunTables() {
  delete[] mRLAlphaData;
  mRLAlphaData = nullptr;
  delete[] mRLAdditiveData;
  mRLAdditiveData = nullptr;
}

// Goes through the virtual GetBits with the quiet flag up, which skips its Touch. The former flag
// is put back rather than cleared, so a nested call leaves an outer one quiet.
uint32_t* MemoryImage::ReadBits() {
  const bool was = mQuietBits;
  mQuietBits = true;
  uint32_t* bits = GetBits();
  mQuietBits = was;
  return bits;
}

uint32_t* MemoryImage::GetBits() {
  // The caller may write through what it gets.
  if (!mQuietBits)
    Touch();
  if (mBits)
    return mBits;
  size_t count = PixelCount();
  uint32_t* bits = NewWords(count + 1);
  bits[count] = GUARD_WORD;

  if (mColorTable && mColorIndices) {
    for (size_t i = 0; i < count; i++)
      bits[i] = mColorTable[mColorIndices[i]];
    // The words take over from the palette. The native data must go too: it has 256 entries, and
    // without a palette it would be read as one word per pixel.
    FreePalette();
    FreeNativeData();
  } else if (mNativeAlphaData) {
    // Back in the format the native data was made in, never another.
    for (size_t i = 0; i < count; i++)
      bits[i] = FromNativeColor(mNativeAlphaData[i], mNativeDisplay);
  } else if (!(mD3DData && mApp->RecoverBits(this, bits))) {
    // The owner is asked only when the image has textures. If there are none, or nothing could be
    // read back, the pixels become transparent black.
    std::memset(bits, 0, sizeof(uint32_t) * count);
  }
  mBits = bits;
  return mBits;
}

// Copies the caller's pixels, which stay the caller's; null gives a zeroed image and negative
// sizes count as 0.
void MemoryImage::SetBits(const uint32_t* bits, int width, int height, bool commitBits) {
  Touch();
  // Copying the buffer onto itself is pointless, and with another size it would be freed before it
  // was read. The return also skips BitsChanged, so code that wrote into the buffer has to call
  // that itself.
  if (bits != nullptr && bits == mBits)
    return;
  FreePalette();
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!mBits || width != mWidth || height != mHeight) {
    FreeBits();
    mWidth = width;
    mHeight = height;
    mBits = NewWords(PixelCount() + 1);
  }
  size_t count = PixelCount();
  if (bits)
    std::memcpy(mBits, bits, sizeof(uint32_t) * count);
  else
    std::memset(mBits, 0, sizeof(uint32_t) * count);
  mBits[count] = GUARD_WORD;
  BitsChanged();
  if (commitBits)
    CommitBits();
}

// Sets the size and allocates nothing; the words are made by the first GetBits. Both flags are
// raised so that the image counts as blended until a commit looks at it.
void MemoryImage::Create(int width, int height) {
  Touch();
  FreeBits();
  FreePalette();
  mHasTrans = true;
  mHasAlpha = true;
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  BitsChanged();
}

void MemoryImage::ClearBits() {
  uint32_t* bits = GetBits();
  if (bits)
    std::memset(bits, 0, sizeof(uint32_t) * PixelCount());
  BitsChanged();
}

// Call this after the last write: a derived form built in between would keep the older pixels. The
// raised counter lets a holder of an earlier count see that the pixels have moved on.
void MemoryImage::BitsChanged() {
  Touch();
  mBitsChangedCount++;
  mBitsChanged = true;
  FreeNativeData();
  FreeRunTables();
}

void MemoryImage::CommitBits() {
  // Flags set by SetImageMode stay as they are, whatever the pixels hold.
  if (!mBitsChanged || mForcedMode)
    return;
  const bool hadTrans = mHasTrans, hadAlpha = mHasAlpha;
  mHasAlpha = false;
  auto scan = [this](const uint32_t* words, size_t count) {
    mHasTrans = false;
    for (size_t i = 0; i < count; i++) {
      uint32_t a = words[i] >> 24;
      if (a == 0)
        mHasTrans = true;
      else if (a != 255)
        mHasAlpha = true;
    }
  };
  // For a palettized image 256 entries stand in for all the pixels. With neither words nor palette
  // nothing is rebuilt just for the scan: the image counts as having transparent pixels and no
  // translucent ones.
  if (mBits)
    scan(mBits, PixelCount());
  else if (mColorTable)
    scan(mColorTable, 256);
  else
    mHasTrans = true;
  mBitsChanged = false;
  // The flags choose how the image is drawn: new flags draw other pixels.
  if (mHasTrans != hadTrans || mHasAlpha != hadAlpha)
    Touch();
}

void MemoryImage::SetImageMode(bool hasTrans, bool hasAlpha) {
  Touch();
  mHasTrans = hasTrans;
  mHasAlpha = hasAlpha;
  mForcedMode = true;
}

void MemoryImage::SetVolatile(bool isVolatile) {
  Touch();
  mIsVolatile = isVolatile;
}

uint32_t* MemoryImage::GetNativeData(const NativeDisplay* display) {
  bool purged = false;
  if (mNativeAlphaData) {
    // The format is matched by address, so another display object with equal masks still causes a
    // rebuild.
    if (mNativeDisplay == display)
      return mNativeAlphaData;
    // Asked for another display's format: made again from the pixels, and an
    // image that held only native data goes back to that.
    purged = !mBits && !mColorTable;
    // Has to come before FreeNativeData, because here the native words are the only pixels in
    // memory.
    if (purged)
      ReadBits();
    FreeNativeData();
    // Additive runs depend on which colours the format reduces to zero. Alpha runs stay, since
    // every format keeps the same alpha byte.
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
  }
  CommitBits();
  // Changed only now, because the ReadBits above decodes the old words by the old display.
  mNativeDisplay = display;
  if (mColorTable) {
    uint32_t* native = NewWords(256);
    for (int i = 0; i < 256; i++)
      native[i] = ToNativeColor(mColorTable[i], display);
    mNativeAlphaData = native;
  } else {
    const uint32_t* bits = ReadBits();
    size_t count = PixelCount();
    uint32_t* native = NewWords(count ? count : 1);
    for (size_t i = 0; i < count; i++)
      native[i] = ToNativeColor(bits ? bits[i] : 0, display);
    mNativeAlphaData = native;
    if (purged)
      FreeBits();
  }
  return mNativeAlphaData;
}

uint8_t* MemoryImage::GetAlphaRuns() {
  // Done even when the table is already there: NormalBlit relies on this call to bring the flags
  // up to date.
  CommitBits();
  if (mRLAlphaData)
    return mRLAlphaData;
  size_t count = PixelCount();
  uint8_t* runs = new uint8_t[count ? count : 1];
  int width = mWidth;

  if (mColorTable && mColorIndices) {
    const uint32_t* palette = mColorTable;
    const uint8_t* indices = mColorIndices;
    for (int y = 0; y < mHeight; y++) {
      size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      BuildRunRow(runs + row, width,
                  [&](int x) { return AlphaClass(palette[indices[row + static_cast<size_t>(x)]]); });
    }
  } else {
    // Native words carry the same alpha byte, so an image that holds only those need not have its
    // pixels rebuilt.
    const uint32_t* words = mNativeAlphaData ? mNativeAlphaData : ReadBits();
    for (int y = 0; y < mHeight; y++) {
      size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      BuildRunRow(runs + row, width,
                  [&](int x) { return words ? AlphaClass(words[row + static_cast<size_t>(x)]) : 0; });
    }
  }
  mRLAlphaData = runs;
  return mRLAlphaData;
}

uint8_t* MemoryImage::GetAdditiveRuns(const NativeDisplay* display) {
  // Comes before the look at the table, because a change of format drops it; the other order could
  // return runs of the old format.
  const uint32_t* native = GetNativeData(display);
  if (mRLAdditiveData)
    return mRLAdditiveData;
  size_t count = PixelCount();
  uint8_t* runs = new uint8_t[count ? count : 1];
  int width = mWidth;
  bool palettized = mColorTable && mColorIndices;
  for (int y = 0; y < mHeight; y++) {
    size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    BuildRunRow(runs + row, width, [&](int x) {
      size_t i = row + static_cast<size_t>(x);
      uint32_t word = palettized ? native[mColorIndices[i]] : native[i];
      // Class 0 is a pixel that adds nothing on this display, whatever its alpha. Red 100 at alpha
      // 1 counts too, as 100 * 2 >> 8 is 0.
      return (word & 0xFFFFFF) == 0 ? 0 : 1;
    });
  }
  mRLAdditiveData = runs;
  return mRLAdditiveData;
}

void MemoryImage::PurgeBits() {
  mPurgeBits = true;
  if (mApp->Is3DOn()) {
    // In 3D the textures must hold the pixels before the words may go; without textures they are
    // kept.
    if (!mD3DData)
      return;
  } else {
    if (!mBits && !mColorIndices)
      return;
    // Built before the words are freed, as it becomes the copy to draw from. A palettized image
    // without textures also keeps its palette and indices, which its native data needs.
    GetNativeData(mApp->GetNativeDisplay());
  }
  FreeBits();
  if (mD3DData) {
    // The palette form of the native data is useless without the palette.
    if (mColorTable)
      FreeNativeData();
    FreePalette();
  }
}

void MemoryImage::DeleteSoftwareData() {
  // The native data may be the only copy of the pixels, so the words are made from it before it
  // goes.
  if (!mBits && !mColorIndices)
    ReadBits();
  FreeNativeData();
  FreeRunTables();
}

void MemoryImage::DeleteNativeData() {
  if (!mBits && !mColorIndices)
    ReadBits();
  FreeNativeData();
  delete[] mRLAdditiveData;
  mRLAdditiveData = nullptr;
}

void MemoryImage::Delete3DData() { mApp->Remove3DData(this); }

void MemoryImage::DeleteExtraData() {
  // Must come before Delete3DData: when the pixels live only in the textures, this step reads them
  // back.
  DeleteSoftwareData();
  Delete3DData();
}

void MemoryImage::Reinit() {
  // Palettizing goes first, while the exact words may still be there; after a purge they would be
  // rebuilt from reduced forms.
  if (mWantPal)
    Palettize();
  if (mPurgeBits)
    PurgeBits();
}

bool MemoryImage::Palettize() {
  Touch();
  CommitBits();
  if (mColorTable)
    return true;
  const uint32_t* bits = ReadBits();
  if (!bits)
    return false;
  size_t count = PixelCount();
  uint32_t* palette = NewWords(256);
  uint8_t* indices = new uint8_t[count ? count : 1];
  if (!BuildPalette(bits, indices, mWidth, mHeight, palette)) {
    delete[] palette;
    delete[] indices;
    // Too many colours: the request is dropped so that Reinit does not try again, and the image
    // keeps its words.
    mWantPal = false;
    return false;
  }
  // Entries past the colours found repeat the first one, so that looking over
  // all 256 entries finds only the image's own alpha values.
  int used = 0;
  // BuildPalette hands out indices in rising order, so the highest index plus one is the number of
  // colours. With three colours the highest is 2, and entries 3 to 255 are filled.
  if (count) {
    for (size_t i = 0; i < count; i++)
      used = std::max(used, indices[i] + 1);
    std::fill(palette + used, palette + 256, palette[0]);
  } else {
    std::fill(palette, palette + 256, 0u);
  }
  mColorTable = palette;
  mColorIndices = indices;
  FreeBits();
  // These hold one word per pixel, but beside a palette native data is read as 256 entries. The
  // alpha runs still fit, as no pixel changed.
  FreeNativeData();
  mWantPal = true;
  return true;
}

} // namespace Lumo
