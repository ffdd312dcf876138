// Texture pieces of an image: the piece grid and its sizes, the pixel format chosen
// for the image, and the upload of each piece.

#include "graphics/ImageTextures.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/D3DInterface.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

namespace {

// Splits an image into a grid of textures within the device's size limits and keeps them in step
// with the image. CheckCreateTextures is the entry: when Current finds a difference,
// CreateTextures picks a pixel format, lays out the grid with ComputePieces if needed, and fills
// each piece through Upload. GetTexture then maps an image position to a piece and its texture
// coordinates, so it needs a grid built beforehand. An mPixelFormat of 0 marks textures that are
// missing or incomplete and makes the next check build them again.
int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < (1 << 30))
    p <<= 1;
  return p;
}

bool IsPowerOfTwo(int n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// Piece side for each length below 1024. The next power of two is taken if it wastes at most 64
// texels, so 480 gives 512. Otherwise halves are tried until the remainder is under 64 or a power
// of two, or the side is down to 64: 300 gives 256 (44 left over), and 400 passes over 256 (144
// left) for 128 (16 left). Length 0 gives 1, so no entry is zero.
struct PieceTable {
  int entry[1024];
  PieceTable() {
    for (int i = 0; i < 1024; ++i) {
      int p = NextPowerOfTwo(i);
      if (p - i <= 64) {
        entry[i] = p;
        continue;
      }
      int c = p / 2;
      while (c > 64 && !(i % c < 64 || IsPowerOfTwo(i % c)))
        c /= 2;
      entry[i] = c;
    }
  }
};

// The source pixel of the image at (x, y): its bits, or its palette colour.
struct Source {
  // When set, these pixels are used and the palette is ignored by At.
  const uint32_t* bits;
  const uint32_t* palette;
  const uint8_t* indices;
  int width;
  uint32_t At(int x, int y) const {
    size_t i = static_cast<size_t>(y) * width + x;
    if (bits) return bits[i];
    return palette[indices[i]];
  }
};

} // namespace

int PieceSizeTableEntry(int n) {
  static const PieceTable table;
  // Built on first use; lengths outside the table take its nearest end.
  return table.entry[std::clamp(n, 0, 1023)];
}

int BytesPerTexel(int format) {
  switch (format) {
  case PixelFormat_A8R8G8B8:
    return 4;
  case PixelFormat_A4R4G4B4:
  case PixelFormat_R5G6B5:
    return 2;
  case PixelFormat_Palette8:
    return 1;
  default:
    return 0;
  }
}

// Turns the wanted size into a texture size, in place. Each side is capped at the device maximum
// and raised to the minimum, then the shorter one is doubled until the aspect ratio is allowed:
// with a limit of 8, 256 x 8 becomes 256 x 32.
void ChooseTextureSize(int& width, int& height, bool powerOfTwo, uint32_t flags) {
  bool pow2 = powerOfTwo || (flags & MemoryImage::TEXTUREFLAG_MINSUBDIVIDE);
  auto side = [&](int n, int maximum) {
    if (n >= maximum) return maximum;
    return pow2 ? NextPowerOfTwo(n) : PieceSizeTableEntry(n);
  };
  int w = side(width, gMaxTextureWidth);
  int h = side(height, gMaxTextureHeight);
  w = std::max(w, gMinTextureWidth);
  h = std::max(h, gMinTextureHeight);
  // A limit below 1 counts as 1, and long long keeps the products below from overflowing.
  long long aspect = std::max(gMaxTextureAspectRatio, 1);
  while (h < w && aspect * h < w)
    h *= 2;
  while (w < h && aspect * w < h)
    w *= 2;
  width = w;
  height = h;
}

ImageTextures::ImageTextures() = default;

ImageTextures::~ImageTextures() {
  ReleaseTextures();
}

void ImageTextures::ReleaseTextures() {
  for (TexturePiece& p : mTextures)
    if (p.mTexture) p.mTexture->Release();
  mTextures.clear();
  if (mPalette) mPalette->Release();
  mPalette = nullptr;
  // CreateTextures adds up the memory again from zero when it rebuilds the pieces.
  mTexMemSize = 0;
}

// The change counter stands for the pixel contents, so no pixels are compared.
bool ImageTextures::Current(const MemoryImage* image) const {
  return mPixelFormat != 0 && image->GetWidth() == mWidth && image->GetHeight() == mHeight &&
         image->mBitsChangedCount == mBitsChangedCount && image->mD3DFlags == mImageFlags;
}

void ImageTextures::CheckCreateTextures(MemoryImage* image, D3DInterface* renderer) {
  if (!Current(image)) CreateTextures(image, renderer);
}

// Lays out equal pieces, with separate sizes for the last column, last row and corner. If no flag
// or device limit interferes, a 300 x 200 image gets 256 x 256 pieces in two columns and one row,
// and the 44 pixels left over go into a last piece 64 wide.
void ImageTextures::ComputePieces(MemoryImage* image) {
  int w = image->GetWidth(), h = image->GetHeight();
  uint32_t flags = image->mD3DFlags;
  int pw = w, ph = h;
  ChooseTextureSize(pw, ph, false, flags);
  mTexPieceWidth = pw;
  mTexPieceHeight = ph;
  int lastW = pw, lastColH = ph;
  if (w % pw > 0) {
    lastW = w % pw;
    lastColH = ph;
    // Edge pieces are forced to powers of two. Both sides are passed because the aspect limit may
    // enlarge the other one as well.
    ChooseTextureSize(lastW, lastColH, true, flags);
  }
  int lastRowW = pw, lastH = ph;
  if (h % ph > 0) {
    lastRowW = pw;
    lastH = h % ph;
    ChooseTextureSize(lastRowW, lastH, true, flags);
  }
  int cornerW = lastW, cornerH = lastH;
  ChooseTextureSize(cornerW, cornerH, true, flags);
  mColumns = (w + pw - 1) / pw;
  mRows = (h + ph - 1) / ph;
  // The order of the writes matters: general size first, then last column, then last row, and the
  // corner last because both loops have touched it.
  mTextures.assign(static_cast<size_t>(mColumns) * mRows, TexturePiece{nullptr, pw, ph});
  for (int r = 0; r < mRows; ++r) {
    TexturePiece& p = mTextures[static_cast<size_t>(r) * mColumns + mColumns - 1];
    p.mWidth = lastW;
    p.mHeight = lastColH;
  }
  for (int c = 0; c < mColumns; ++c) {
    TexturePiece& p = mTextures[static_cast<size_t>(mRows - 1) * mColumns + c];
    p.mWidth = lastRowW;
    p.mHeight = lastH;
  }
  if (!mTextures.empty()) {
    mTextures.back().mWidth = cornerW;
    mTextures.back().mHeight = cornerH;
  }
  // The image's extent measured in pieces, such as 300 / 256 = 1.171875.
  mMaxTotalU = static_cast<float>(w) / static_cast<float>(pw);
  mMaxTotalV = static_cast<float>(h) / static_cast<float>(ph);
}

namespace {

IDirectDrawSurface7* CreatePieceTexture(D3DInterface* renderer, int w, int h, int format) {
  // Texture stage 0 is unbound before a new surface is made; if that fails, no texture is created.
  if (renderer->CheckDXError("SetTexture NULL", renderer->mD3DDevice->SetTexture(0, nullptr)))
    return nullptr;
  DDSURFACEDESC2 d{};
  d.dwSize = kDDSurfaceDesc2Size;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  d.dwWidth = static_cast<DWORD>(w);
  d.dwHeight = static_cast<DWORD>(h);
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  // Leaves it to Direct3D to move the texture in and out of video memory.
  d.ddsCaps.dwCaps2 = DDSCAPS2_D3DTEXTUREMANAGE;
  D3DInterface::PixelFormatOfFormat(format, d.ddpfPixelFormat);
  IDirectDrawSurface7* texture = nullptr;
  if (FAILED(renderer->mDD7->CreateSurface(&d, &texture, nullptr))) return nullptr;
  return texture;
}

// Keeps the top bits of each channel: 0xFF8040C0 becomes 0xF84C in 4444 and 0x8218 in 565. Other
// formats pass through unchanged.
uint32_t Texel(uint32_t c, int format) {
  switch (format) {
  case PixelFormat_A4R4G4B4:
    return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
  case PixelFormat_R5G6B5:
    return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
  default:
    return c;
  }
}

// Copies the part of the image starting at (x, y) into one piece. Where the image ends inside the
// piece, its last column and row are repeated once, so that filtering at the edge blends with the
// image's own colour and not with unset texels.
void Upload(D3DInterface* renderer, IDirectDrawSurface7* texture, const Source& src, int imageW,
            int imageH, int x, int y, int tw, int th, int format) {
  DDSURFACEDESC2 d{};
  d.dwSize = kDDSurfaceDesc2Size;
  if (renderer->CheckDXError("Lock Texture",
                             texture->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr)))
    return;
  // The part of the piece the image covers: at x = 256 in a 300-wide image, a 64-wide piece has 44
  // columns, and column 44 repeats column 43.
  int cw = std::min(tw, imageW - x), ch = std::min(th, imageH - y);
  auto* base = static_cast<uint8_t*>(d.lpSurface);
  int bpt = BytesPerTexel(format);
  if (base && cw > 0 && ch > 0) {
    for (int row = 0; row < ch; ++row) {
      // Rows are lPitch bytes apart, which can be more than the texels need.
      uint8_t* out = base + static_cast<ptrdiff_t>(row) * d.lPitch;
      int count = cw < tw ? cw + 1 : cw; // the texel after the last repeats it
      for (int col = 0; col < count; ++col) {
        int sx = x + std::min(col, cw - 1), sy = y + row;
        if (format == PixelFormat_Palette8) {
          out[col] = src.indices[static_cast<size_t>(sy) * src.width + sx];
        } else if (bpt == 4) {
          uint32_t v = src.At(sx, sy);
          std::memcpy(out + col * 4, &v, 4);
        } else {
          uint16_t v = static_cast<uint16_t>(Texel(src.At(sx, sy), format));
          std::memcpy(out + col * 2, &v, 2);
        }
      }
    }
    // Runs after the row loop, so the copied row already includes its repeated texel.
    if (ch < th)
      std::memcpy(base + static_cast<ptrdiff_t>(ch) * d.lPitch,
                  base + static_cast<ptrdiff_t>(ch - 1) * d.lPitch, static_cast<size_t>(d.lPitch));
  }
  renderer->CheckDXError("Texture Unlock", texture->Unlock(nullptr));
}

} // namespace

void ImageTextures::CreateTextures(MemoryImage* image, D3DInterface* renderer) {
  image->DeleteSoftwareData();
  image->CommitBits();
  uint32_t flags = image->mD3DFlags;
  int format = PixelFormat_A8R8G8B8;
  // 565 has no alpha bits, so it is kept for images with neither transparency nor alpha, unless
  // the flags ask for 8888.
  if (!image->mHasTrans && !image->mHasAlpha && (gSupportedTextureFormats & PixelFormat_R5G6B5) &&
      !(flags & MemoryImage::TEXTUREFLAG_A8R8G8B8))
    format = PixelFormat_R5G6B5;
  IDirectDrawPalette* palette = nullptr;
  if (image->mColorTable && image->mColorIndices &&
      (gSupportedTextureFormats & PixelFormat_Palette8)) {
    // All 256 colours are read, so the colour table must be that long. Alpha goes into the entry's
    // flags byte, which DDPCAPS_ALPHA makes meaningful.
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
      uint32_t c = image->mColorTable[i];
      entries[i] = PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8),
                                static_cast<BYTE>(c), static_cast<BYTE>(c >> 24)};
    }
    if (SUCCEEDED(renderer->mDD7->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA,
                                                entries, &palette, nullptr)))
      format = PixelFormat_Palette8;
    else {
      palette = nullptr;
      // One failure turns palettes off for later images too. This image keeps the format chosen
      // above, and its colours are looked up during upload.
      gSupportedTextureFormats &= ~static_cast<uint32_t>(PixelFormat_Palette8);
    }
  }
  if (format == PixelFormat_A8R8G8B8) {
    bool has8888 = gSupportedTextureFormats & PixelFormat_A8R8G8B8;
    bool has4444 = gSupportedTextureFormats & PixelFormat_A4R4G4B4;
    // 4444 is used when asked for and supported, and also whenever 8888 is missing.
    if ((flags & MemoryImage::TEXTUREFLAG_A4R4G4B4) ? (has4444 || !has8888) : !has8888)
      format = PixelFormat_A4R4G4B4;
  }
  bool create = false;
  // If only the pixels changed, the existing textures are kept and refilled.
  if (image->GetWidth() != mWidth || image->GetHeight() != mHeight || format != mPixelFormat ||
      flags != mImageFlags || mTextures.empty()) {
    ReleaseTextures();
    mPixelFormat = format;
    mImageFlags = flags;
    ComputePieces(image);
    create = true;
  }
  if (mPalette) mPalette->Release();
  mPalette = palette;
  // 256 palette entries of 4 bytes each.
  if (palette && create) mTexMemSize += 1024;

  int w = image->GetWidth(), h = image->GetHeight();
  Source src{image->mBits, image->mColorTable, image->mColorIndices, w};
  if (!src.bits && !(src.palette && src.indices)) {
    mPixelFormat = 0;
    return;
  }
  // Counts pieces row by row, the same order as row * mColumns + col in GetTexture.
  size_t i = 0;
  for (int y = 0; y < h; y += mTexPieceHeight)
    for (int x = 0; x < w; x += mTexPieceWidth, ++i) {
      TexturePiece& piece = mTextures[i];
      if (create || !piece.mTexture) {
        if (piece.mTexture) piece.mTexture->Release();
        piece.mTexture = CreatePieceTexture(renderer, piece.mWidth, piece.mHeight, format);
        if (!piece.mTexture) {
          mPixelFormat = 0;
          return;
        }
        if (mPalette) piece.mTexture->SetPalette(mPalette);
        mTexMemSize += piece.mWidth * piece.mHeight * BytesPerTexel(format);
      }
      Upload(renderer, piece.mTexture, src, w, h, x, y, piece.mWidth, piece.mHeight, format);
    }
  // Recorded after the last piece is done, so an early return does not pass for a finished build.
  mWidth = w;
  mHeight = h;
  mBitsChangedCount = image->mBitsChangedCount;
  mPixelFormat = format;
}

// Takes y before x. On entry width and height are the area wanted; on return, the part lying in
// this piece. With a 256-wide piece, x = 200 and width = 100 return 56, with u1 = 0.78125 and u2 =
// 1, and the other 44 pixels start in the next piece. The texture is returned without an added
// reference.
IDirectDrawSurface7* ImageTextures::GetTexture(int y, int x, int& width, int& height, float& u1,
                                               float& v1, float& u2, float& v2) {
  int col = x / mTexPieceWidth, row = y / mTexPieceHeight;
  if (col < 0 || row < 0 || col >= mColumns || row >= mRows) {
    // Outside the grid the area is zero and the coordinates are left unset.
    width = height = 0;
    return nullptr;
  }
  TexturePiece& p = mTextures[static_cast<size_t>(row) * mColumns + col];
  int lx = x % mTexPieceWidth, ly = y % mTexPieceHeight;
  int right = std::min(p.mWidth, lx + width), bottom = std::min(p.mHeight, ly + height);
  width = right - lx;
  height = bottom - ly;
  u1 = static_cast<float>(lx) / static_cast<float>(p.mWidth);
  v1 = static_cast<float>(ly) / static_cast<float>(p.mHeight);
  u2 = static_cast<float>(right) / static_cast<float>(p.mWidth);
  v2 = static_cast<float>(bottom) / static_cast<float>(p.mHeight);
  return p.mTexture;
}

} // namespace Lumo
