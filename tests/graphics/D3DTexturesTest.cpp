// Textures of images: the piece grid and sizes, the pixel format chosen per image, the
// upload with its repeated edge, refills and the read-back.

#include <gtest/gtest.h>

#include "graphics/ImageTextures.h"
#include "tests/graphics/D3DTestFixture.h"

using namespace Lumo;
using LumoTest::D3DFixture;

namespace {

// Writes the global limits, the same for width and height. They stay in force after the call, so
// each grid case sets its own before ComputePieces runs.
void SetLimits(int minSide, int maxSide, int aspect) {
  gMinTextureWidth = gMinTextureHeight = minSide;
  gMaxTextureWidth = gMaxTextureHeight = maxSide;
  gMaxTextureAspectRatio = aspect;
}

TEST(D3DTextureSizes, PieceSizeTable) {
  // Each pair is a side and the expected piece size. The size is not simply the next power of two:
  // 100 rises to 128, but 800 falls to 256 and 600 to 64, which leaves the rest of the side to
  // further pieces.
  const int cases[][2] = {{0, 1},     {1, 1},    {3, 4},    {65, 128},  {100, 128}, {200, 256},
                          {300, 256}, {321, 64}, {600, 64}, {640, 512}, {800, 256}, {1000, 1024}};
  for (const auto& c : cases)
    EXPECT_EQ(PieceSizeTableEntry(c[0]), c[1]) << c[0];
}

// For 800 x 600 the pieces are 256 x 64: three full columns reach 768 and the other 32 pixels get
// a fourth of width 32; nine full rows reach 576 and the other 24 get a tenth of height 32. With
// aspect 1 those remainders stay 64 x 64 squares, and 1 x 1024 at aspect 8 is widened to 1024 / 8
// = 128.
TEST(D3DTextureSizes, PieceGrids) {
  struct Case {
    int w, h, maxSide, aspect;
    uint32_t flags;
    int cols, rows, pw, ph, lastColW, lastColH, lastRowW, lastRowH, cornerW, cornerH;
    // The image side divided by the piece side, so it passes 1 when there are several pieces: 800
    // / 256 = 3.125.
    float maxU, maxV;
  } cases[] = {
      {100, 100, 1024, 65536, 0, 1, 1, 128, 128, 128, 128, 128, 128, 128, 128, 0.78125f, 0.78125f},
      {800, 600, 1024, 65536, 0, 4, 10, 256, 64, 32, 64, 256, 32, 32, 32, 3.125f, 9.375f},
      {130, 130, 1024, 65536, 0, 2, 2, 128, 128, 2, 128, 128, 2, 2, 2, 130.0f / 128, 130.0f / 128},
      {800, 600, 64, 1, 0, 13, 10, 64, 64, 64, 64, 64, 64, 64, 64, 12.5f,
       9.375f}, // aspect 1: all square
      {800, 600, 1024, 65536, MemoryImage::TEXTUREFLAG_MINSUBDIVIDE, 1, 1, 1024, 1024, 1024, 1024,
       1024, 1024, 1024, 1024, 0.78125f, 0.5859375f},
      {1, 1024, 1024, 8, 0, 1, 1, 128, 1024, 128, 1024, 128, 1024, 128, 1024, 1.0f / 128, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " max " +
                 std::to_string(c.maxSide));
    SetLimits(1, c.maxSide, c.aspect);
    MemoryImage image;
    image.Create(c.w, c.h);
    image.mD3DFlags = c.flags;
    ImageTextures t;
    t.ComputePieces(&image);
    ASSERT_EQ(t.mColumns, c.cols);
    ASSERT_EQ(t.mRows, c.rows);
    EXPECT_EQ(t.mTexPieceWidth, c.pw);
    EXPECT_EQ(t.mTexPieceHeight, c.ph);
    const TexturePiece& lastCol = t.mTextures[c.cols - 1];
    // Pieces are stored row by row, so the last row of a grid with 4 columns and 10 rows starts at
    // index 9 * 4 = 36 and the corner is 39.
    const TexturePiece& lastRow = t.mTextures[static_cast<size_t>(c.rows - 1) * c.cols];
    const TexturePiece& corner = t.mTextures.back();
    if (c.cols > 1) {
      EXPECT_EQ(lastCol.mWidth, c.lastColW);
      EXPECT_EQ(lastCol.mHeight, c.lastColH);
    }
    if (c.rows > 1) {
      EXPECT_EQ(lastRow.mWidth, c.lastRowW);
      EXPECT_EQ(lastRow.mHeight, c.lastRowH);
    }
    EXPECT_EQ(corner.mWidth, c.cornerW);
    EXPECT_EQ(corner.mHeight, c.cornerH);
    EXPECT_FLOAT_EQ(t.mMaxTotalU, c.maxU);
    EXPECT_FLOAT_EQ(t.mMaxTotalV, c.maxV);
  }
}

class D3DTexturesTest : public D3DFixture {
protected:
  // The raw texel (x, y) of a piece texture.
  static uint32_t Texel(IDirectDrawSurface7* tex, int x, int y) {
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    EXPECT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    const uint8_t* row =
        static_cast<const uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
    uint32_t v = 0;
    // Copies 2 or 4 bytes into a zeroed word, so a 16-bit texel comes back with its upper half
    // clear and white in 5-6-5 reads as 0xFFFF.
    std::memcpy(&v, row + x * (d.ddpfPixelFormat.dwRGBBitCount / 8),
                d.ddpfPixelFormat.dwRGBBitCount / 8);
    tex->Unlock(nullptr);
    return v;
  }
  std::unique_ptr<MemoryImage> Image(int w, int h, uint32_t (*f)(int, int)) { return LumoTest::PictureOf(w, h, f); }
};

TEST_F(D3DTexturesTest, FormatFollowsTheImageAndItsFlags) {
  Init3D();
  struct Case {
    const char* name;
    uint32_t pixel;
    uint32_t flags;
    // Bit mask put into gSupportedTextureFormats; 0x6 is 0x7 without its lowest bit, and the
    // translucent image then falls back to 4 bits a channel.
    uint32_t supported;
    int format;
  } cases[] = {
      {"opaque", 0xFF102030, 0, 0x7, PixelFormat_R5G6B5},
      {"opaque, never 5-6-5", 0xFF102030, MemoryImage::TEXTUREFLAG_A8R8G8B8, 0x7,
       PixelFormat_A8R8G8B8},
      {"translucent", 0x80102030, 0, 0x7, PixelFormat_A8R8G8B8},
      {"translucent, 4-bit alpha asked", 0x80102030, MemoryImage::TEXTUREFLAG_A4R4G4B4, 0x7,
       PixelFormat_A4R4G4B4},
      {"translucent without 8888", 0x80102030, 0, 0x6, PixelFormat_A4R4G4B4},
  };
  for (const Case& c : cases) {
    gSupportedTextureFormats = c.supported;
    uint32_t pixel = c.pixel;
    auto img = std::make_unique<MemoryImage>();
    img->Create(4, 4);
    std::fill(img->GetBits(), img->GetBits() + 16, pixel);
    img->BitsChanged();
    img->mD3DFlags = c.flags;
    ASSERT_TRUE(Renderer().CreateImageTexture(img.get())) << c.name;
    EXPECT_EQ(img->mD3DData->mPixelFormat, c.format) << c.name;
    EXPECT_EQ(img->mD3DData->mTexMemSize, 4 * 4 * BytesPerTexel(c.format)) << c.name;
  }
}

TEST_F(D3DTexturesTest, APaletteThatCannotBeMadeTurnsPalette8Off) {
  GetD3DConfig().formats = 0xF;
  GetD3DConfig().alphaPalette = true;
  Init3D();
  // The palette bit has to be on here, or finding it off at the end would prove nothing.
  ASSERT_EQ(gSupportedTextureFormats, 0xFu);
  auto img = Image(8, 8, [](int x, int) { return x < 4 ? 0x80FF0000u : 0xFF00FF00u; });
  ASSERT_TRUE(img->Palettize());
  // Set after Palettize and before the upload, so the failure meets the texture's palette. The
  // half-transparent red then calls for 8888 as the replacement.
  DDrawTest::FailCall("CreatePalette", DDERR_OUTOFMEMORY, 0, -1);
  ASSERT_TRUE(Renderer().CreateImageTexture(img.get()));
  EXPECT_EQ(img->mD3DData->mPixelFormat, PixelFormat_A8R8G8B8);
  EXPECT_EQ(gSupportedTextureFormats & PixelFormat_Palette8, 0u);
  EXPECT_EQ(Texel(img->mD3DData->mTextures[0].mTexture, 5, 0),
            0xFF00FF00u); // from the palette colours
}

TEST_F(D3DTexturesTest, UploadRepeatsTheEdgeAndRefillsInPlace) {
  Init3D();
  auto img =
      Image(100, 100, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x << 8 | y); });
  ASSERT_TRUE(Renderer().CreateImageTexture(img.get()));
  ImageTextures* t = img->mD3DData;
  ASSERT_EQ(t->mPixelFormat, PixelFormat_R5G6B5);
  IDirectDrawSurface7* tex = t->mTextures[0].mTexture;
  EXPECT_EQ(Texel(tex, 100, 7), Texel(tex, 99, 7));
  EXPECT_EQ(Texel(tex, 7, 100), Texel(tex, 7, 99));
  // Untouched texels read 0, so the equalities above would also hold with nothing uploaded. Column
  // 99 survives in green as 99 >> 2 = 24.
  EXPECT_NE(Texel(tex, 99, 7), 0u);
  EXPECT_EQ(Texel(tex, 101, 7), 0u); // as the surface was created
  EXPECT_EQ(Texel(tex, 7, 101), 0u);

  // Changed pixels, same size: the same texture is filled again.
  img->GetBits()[0] = 0xFFFFFFFF;
  img->BitsChanged();
  EXPECT_FALSE(Renderer().RecoverBits(img.get())); // stale until refilled
  ASSERT_TRUE(Renderer().CreateImageTexture(img.get()));
  EXPECT_EQ(img->mD3DData->mTextures[0].mTexture, tex);
  EXPECT_EQ(Texel(tex, 0, 0), 0xFFFFu);
}

TEST_F(D3DTexturesTest, ReadBackPerFormat) {
  Init3D();
  struct Case {
    // back is what survives the trip through the texture: in 5-6-5 white is 31, 63, 31, shifted up
    // to F8, FC, F8 with the low bits left zero.
    uint32_t pixel, flags, back;
  } cases[] = {
      {0xFFFFFFFF, 0, 0xFFF8FCF8},                                 // 5-6-5, no low bits
      {0x80123456, 0, 0x80123456},                                 // 8888 exactly
      {0x80123456, MemoryImage::TEXTUREFLAG_A4R4G4B4, 0xFF103050}, // nibbles, alpha 255
  };
  for (const Case& c : cases) {
    gSupportedTextureFormats = 0x7;
    auto img = std::make_unique<MemoryImage>();
    img->Create(300, 70); // several pieces
    std::fill(img->GetBits(), img->GetBits() + 300 * 70, c.pixel);
    img->BitsChanged();
    img->mD3DFlags = c.flags;
    ASSERT_TRUE(Renderer().CreateImageTexture(img.get()));
    std::vector<uint32_t> back(300 * 70, 0);
    ASSERT_TRUE(Renderer().RecoverBits(img.get(), back.data()));
    EXPECT_EQ(back[0], c.back);
    // Index 299 + 69 * 300 = 20999 is the last pixel, so the piece at the far corner is read back
    // too; a missed piece would leave the buffer's zero.
    EXPECT_EQ(back[299 * 1 + 69 * 300], c.back);
  }
}

TEST_F(D3DTexturesTest, TexturedImagesAreDroppedWithTheImageAndAtCleanup) {
  Init3D();
  auto a = Image(16, 16, [](int, int) { return 0xFF112233u; });
  auto b = Image(16, 16, [](int, int) { return 0xFF445566u; });
  ASSERT_TRUE(Renderer().CreateImageTexture(a.get()));
  ASSERT_TRUE(Renderer().CreateImageTexture(b.get()));
  EXPECT_EQ(Renderer().mImageSet.size(), 2u);
  mDisplay->Remove3DData(a.get());
  EXPECT_EQ(a->mD3DData, nullptr);
  EXPECT_EQ(Renderer().mImageSet.size(), 1u);
  mDisplay->Cleanup();
  // The image b is still alive here, so its pointer must be cleared as well, or it would go on
  // referring to data the cleanup has dropped.
  EXPECT_EQ(b->mD3DData, nullptr);
  EXPECT_TRUE(Renderer().mImageSet.empty());
}

} // namespace
