/*
 * Checks how MemoryImage moves its pixels between stored forms: plain 32-bit words, a colour table
 * with indices, display words with premultiplied alpha, and run lengths. Typically a test loads
 * pixels through SetRow, converts, purges or copies the image, then looks at which member pointers
 * are set and what GetBits rebuilds. Reading can change state: GetBits on a palettized image
 * restores the words and drops the table, so the order of checks matters. TestOwner supplies the
 * display format and 3D state that purging depends on.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/NativeDisplay.h"

using namespace Lumo;

namespace {

// Derives bit count and shift from the channel masks. For 0x07E0 the lowest set bit is 5 and the
// highest is 10, so the shift is 5 and the count 32 - 21 - 5 = 6. A mask must be non-zero, since
// both builtins are undefined for 0, and its bits must be contiguous.
NativeDisplay MakeDisplay(int bits, uint32_t r, uint32_t g, uint32_t b) {
  NativeDisplay d;
  d.mRGBBits = bits;
  auto fill = [](uint32_t mask, int32_t& m, int32_t& nbits, int32_t& shift) {
    m = static_cast<int32_t>(mask);
    shift = __builtin_ctz(mask);
    nbits = 32 - __builtin_clz(mask) - shift;
  };
  fill(r, d.mRedMask, d.mRedBits, d.mRedShift);
  fill(g, d.mGreenMask, d.mGreenBits, d.mGreenShift);
  fill(b, d.mBlueMask, d.mBlueBits, d.mBlueShift);
  return d;
}

const NativeDisplay kDisplay8888 = MakeDisplay(32, 0xFF0000, 0xFF00, 0xFF);
const NativeDisplay kDisplay565 = MakeDisplay(16, 0xF800, 0x07E0, 0x001F);
const NativeDisplay kDisplay555 = MakeDisplay(16, 0x7C00, 0x03E0, 0x001F);

// An owner with a display of the test's choosing and a 3D switch.
class TestOwner : public ImageOwner {
public:
  const NativeDisplay* display = &kDisplay8888;
  bool threeD = false;
  int removed3D = 0;
  const NativeDisplay* GetNativeDisplay() override { return display; }
  bool Is3DOn() override { return threeD; }
  void Remove3DData(MemoryImage*) override { removed3D++; }
};

// Fills as many rows of the given width as pixels holds; the integer division drops a remainder,
// and width must not be 0. It commits at once, so the flags are current on return.
void SetRow(MemoryImage& image, std::vector<uint32_t> pixels, int width) {
  int height = static_cast<int>(pixels.size()) / width;
  image.SetBits(pixels.data(), width, height, true);
}

// Until a commit examines the pixels, both flags are assumed true. Here the alphas are all 0, so
// the commit keeps mHasTrans and clears mHasAlpha.
TEST(MemoryImageTest, CreateGivesZerosAndGuardAndPessimisticFlags) {
  MemoryImage image;
  image.Create(10, 10);
  EXPECT_TRUE(image.mHasTrans);
  EXPECT_TRUE(image.mHasAlpha);
  uint32_t* bits = image.GetBits();
  for (int i = 0; i < 100; i++)
    ASSERT_EQ(bits[i], 0u) << i;
  EXPECT_EQ(bits[100], 0x4BEEFADEu);
  image.CommitBits();
  EXPECT_TRUE(image.mHasTrans);
  EXPECT_FALSE(image.mHasAlpha);
}

// mHasTrans reports a pixel with alpha 0, mHasAlpha one with alpha 1 to 254; 255 counts for
// neither. The forced image holds both kinds, yet its flags stay false.
TEST(MemoryImageTest, CommitSetsFlagsFromAlphaUnlessForced) {
  struct Case {
    std::vector<uint32_t> pixels;
    bool trans, alpha;
  } cases[] = {
      {{0xFF000000, 0x00123456}, true, false},
      {{0xFF000000, 0x80123456}, false, true},
      {{0xFFFFFFFF, 0xFF000000}, false, false},
      {{0x00000000, 0x01000000}, true, true},
  };
  for (auto& c : cases) {
    MemoryImage image;
    SetRow(image, c.pixels, 2);
    EXPECT_EQ(image.mHasTrans, c.trans);
    EXPECT_EQ(image.mHasAlpha, c.alpha);
  }
  MemoryImage forced;
  forced.SetImageMode(false, false);
  SetRow(forced, {0x80000000, 0}, 2);
  EXPECT_FALSE(forced.mHasTrans);
  EXPECT_FALSE(forced.mHasAlpha);
}

TEST(MemoryImageTest, SetBitsWithOwnPointerChangesNothing) {
  MemoryImage image;
  SetRow(image, {1, 2, 3, 4}, 2);
  int count = image.mBitsChangedCount;
  image.SetBits(image.GetBits(), 2, 2, true);
  EXPECT_EQ(image.mBitsChangedCount, count);
  uint32_t other[6] = {9, 8, 7, 6, 5, 4};
  image.SetBits(other, 3, 2, false);
  EXPECT_EQ(image.mBitsChangedCount, count + 1);
  EXPECT_EQ(image.mWidth, 3);
  EXPECT_EQ(image.GetBits()[5], 4u);
  EXPECT_EQ(image.GetBits()[6], 0x4BEEFADEu);
  EXPECT_TRUE(image.mBitsChanged);
}

// An entry is the number of pixels from there to the end of its run, so a reader can skip ahead
// from any column. Alpha 0, alpha 255 and values in between form separate runs. A byte caps at
// 255: of 300 pixels, column 45 has exactly 255 left and column 46 has 254.
TEST(MemoryImageTest, AlphaRunsCountDownWithinRowsAndCap) {
  MemoryImage image;
  SetRow(image, {0xFF000000, 0xFF000000, 0, 0, 0, 0x07000000}, 6);
  const uint8_t* runs = image.GetAlphaRuns();
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 6), (std::vector<uint8_t>{2, 1, 3, 2, 1, 1}));

  std::vector<uint32_t> wide(300, 0xFF00FF00);
  MemoryImage long1;
  SetRow(long1, wide, 300);
  runs = long1.GetAlphaRuns();
  EXPECT_EQ(runs[0], 255);
  EXPECT_EQ(runs[45], 255);
  EXPECT_EQ(runs[46], 254);
  EXPECT_EQ(runs[299], 1);

  // Runs never cross rows; a 1-pixel-wide image is all ones.
  MemoryImage twoRows;
  SetRow(twoRows, {0, 0, 0, 0}, 2);
  runs = twoRows.GetAlphaRuns();
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 4), (std::vector<uint8_t>{2, 1, 2, 1}));
  MemoryImage column;
  SetRow(column, {0, 0, 0}, 1);
  runs = column.GetAlphaRuns();
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 3), (std::vector<uint8_t>{1, 1, 1}));
}

// After conversion the first two pixels are both black despite alphas 0 and 255, and the last two
// are both coloured, so a difference in alpha splits neither pair.
TEST(MemoryImageTest, AdditiveRunsSplitBlackFromColour) {
  MemoryImage image;
  // Transparent pixels are black in native form whatever their colour.
  SetRow(image, {0x00FFFFFF, 0xFF000000, 0xFF010000, 0x80FFFFFF}, 4);
  const uint8_t* runs = image.GetAdditiveRuns(&kDisplay8888);
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 4), (std::vector<uint8_t>{2, 1, 2, 1}));
}

// Channels are multiplied by alpha first, so alpha 0x80 turns FF, 80, 40 into 80, 40, 20. A 16-bit
// display then packs the top bits below the alpha byte: 0x123456 in 5-6-5 is 2 << 11 | 13 << 5 |
// 10 = 0x11AA.
TEST(MemoryImageTest, NativeDataPremultipliesAndReduces) {
  struct Case {
    const NativeDisplay* display;
    uint32_t argb, native;
  } cases[] = {
      {&kDisplay8888, 0xFF123456, 0xFF123456},
      {&kDisplay8888, 0x80FF8040, 0x80804020},
      {&kDisplay8888, 0x00FFFFFF, 0x00000000},
      {&kDisplay565, 0xFFFFFFFF, 0xFF00FFFF},
      {&kDisplay565, 0xFF123456, 0xFF0011AA},
      {&kDisplay555, 0xFFFF0000, 0xFF007C00},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.argb);
    EXPECT_EQ(ToNativeColor(c.argb, c.display), c.native);
  }
}

TEST(MemoryImageTest, PurgeIn2DRebuildsBitsFromNativeData) {
  for (const NativeDisplay* display : {&kDisplay8888, &kDisplay565, &kDisplay555}) {
    TestOwner owner;
    owner.display = display;
    MemoryImage image(&owner);
    std::vector<uint32_t> pixels = {0xFF123456, 0xFFFFFFFF, 0xFF000000, 0x80FF8040};
    SetRow(image, pixels, 2);
    image.PurgeBits();
    EXPECT_EQ(image.mBits, nullptr);
    ASSERT_NE(image.mNativeAlphaData, nullptr);
    const uint32_t* bits = image.GetBits();
    for (size_t i = 0; i < pixels.size(); i++) {
      // Opaque pixels come back with the display's top bits of each channel.
      uint32_t p = pixels[i];
      if ((p >> 24) != 255)
        continue;
      // Five bits keep the part 0xF8 of a channel and six keep 0xFC; the lost low bits come back
      // as 0, so white on 5-6-5 returns as 0xFFF8FCF8.
      uint32_t keep = display == &kDisplay8888 ? 0xFFFFFFFF
                      : display == &kDisplay565 ? 0xFFF8FCF8
                                                : 0xFFF8F8F8;
      EXPECT_EQ(bits[i], p & keep) << i;
    }
    if (display == &kDisplay8888) { // the documented loss at low alpha
      EXPECT_EQ(bits[3], 0x80FE7F3Fu);
    }
    EXPECT_EQ(bits[4], 0x4BEEFADEu);
  }
}

TEST(MemoryImageTest, NativeDataFollowsTheDisplayItIsAskedFor) {
  // Purged without a display the native data is 32-bit; asking for 5-6-5 remakes it
  // from the pixels instead of handing out words of the other format.
  TestOwner owner;
  owner.display = nullptr;
  MemoryImage image(&owner);
  SetRow(image, {0xFFFF0000, 0xFF0000FF}, 2);
  image.GetAlphaRuns();
  image.PurgeBits();
  const uint32_t* native = image.GetNativeData(&kDisplay565);
  EXPECT_EQ(native[0], 0xFF00F800u);
  EXPECT_EQ(native[1], 0xFF00001Fu);
  EXPECT_EQ(image.GetNativeData(&kDisplay565), native);
  EXPECT_EQ(image.mBits, nullptr); // still purged
  const uint32_t* bits = image.GetBits();
  EXPECT_EQ(bits[0], 0xFFF80000u);
  EXPECT_EQ(bits[1], 0xFF0000F8u);
  EXPECT_NE(image.mRLAlphaData, nullptr); // the pixels did not change
}

// With 3D on and no texture made, mBits is the sole copy of the pixels, so the request is recorded
// in mPurgeBits and the words stay.
TEST(MemoryImageTest, PurgeIn3DWithoutTexturesKeepsBits) {
  TestOwner owner;
  owner.threeD = true;
  MemoryImage image(&owner);
  SetRow(image, {1, 2}, 2);
  image.PurgeBits();
  EXPECT_TRUE(image.mPurgeBits);
  EXPECT_NE(image.mBits, nullptr);
}

TEST(MemoryImageTest, PaletteOrderOfFirstAppearance) {
  MemoryImage image;
  SetRow(image, {5, 3, 5, 9}, 4);
  ASSERT_TRUE(image.Palettize());
  EXPECT_EQ(image.mBits, nullptr);
  EXPECT_TRUE(image.mWantPal);
  EXPECT_EQ(image.mColorTable[0], 5u);
  EXPECT_EQ(image.mColorTable[1], 3u);
  EXPECT_EQ(image.mColorTable[2], 9u);
  EXPECT_EQ(std::vector<uint8_t>(image.mColorIndices, image.mColorIndices + 4),
            (std::vector<uint8_t>{0, 1, 0, 2}));
  // Unused entries do not invent alpha values: the image is still opaque-free of alpha.
  image.BitsChanged();
  // Commits while the palette is still in place of the words; calling GetBits first would drop the
  // table and leave this case untested.
  image.CommitBits();
  EXPECT_TRUE(image.mHasTrans);
  EXPECT_FALSE(image.mHasAlpha);
  const uint32_t* bits = image.GetBits();
  EXPECT_EQ(std::vector<uint32_t>(bits, bits + 4), (std::vector<uint32_t>{5, 3, 5, 9}));
  EXPECT_EQ(image.mColorTable, nullptr);
}

TEST(MemoryImageTest, PaletteOf256SucceedsAnd257FailsKeepingBits) {
  for (int n : {256, 257}) {
    std::vector<uint32_t> pixels;
    // The products stay below 2^24 (256 x 7919 = 2027264), so the mask alters nothing and the n
    // colours are distinct.
    for (int i = 0; i < n; i++)
      pixels.push_back(0xFF000000u | static_cast<uint32_t>((i * 7919) & 0xFFFFFF));
    // One repeat makes the pixel count exceed the colour count: 257 pixels with 256 colours must
    // still fit.
    pixels.push_back(pixels[3]);
    MemoryImage image;
    SetRow(image, pixels, static_cast<int>(pixels.size()));
    bool ok = image.Palettize();
    EXPECT_EQ(ok, n == 256);
    EXPECT_EQ(image.mWantPal, n == 256);
    const uint32_t* bits = image.GetBits();
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + pixels.size()), pixels);
  }
}

TEST(MemoryImageTest, ReinitPalettizesAndPurgesAgain) {
  TestOwner owner;
  MemoryImage image(&owner);
  SetRow(image, {0xFF000001, 0xFF000002}, 2);
  ASSERT_TRUE(image.Palettize());
  image.PurgeBits();
  image.GetBits(); // rebuilds from the palette, dropping it
  EXPECT_EQ(image.mColorTable, nullptr);
  // The wish for a palette outlives the table that GetBits dropped, so Reinit builds it again and
  // releases the words.
  image.Reinit();
  EXPECT_NE(image.mColorTable, nullptr);
  EXPECT_EQ(image.mBits, nullptr);
  const uint32_t* bits = image.GetBits();
  EXPECT_EQ(bits[0], 0xFF000001u);
  EXPECT_EQ(bits[1], 0xFF000002u);
}

TEST(MemoryImageTest, CopyCarriesPaletteAndNativeData) {
  MemoryImage image;
  SetRow(image, {0xFF0000FF, 0x00000000, 0xFF0000FF, 0xFFFFFFFF}, 2);
  ASSERT_TRUE(image.Palettize());
  // Both caches must exist before the copy is made, because the checks below expect them in the
  // copy without a rebuild.
  image.GetNativeData(&kDisplay8888);
  image.GetAlphaRuns();
  MemoryImage copy(image);
  EXPECT_EQ(copy.mBits, nullptr);
  ASSERT_NE(copy.mColorTable, nullptr);
  EXPECT_NE(copy.mColorTable, image.mColorTable);
  ASSERT_NE(copy.mNativeAlphaData, nullptr);
  EXPECT_EQ(copy.mNativeAlphaData[2], image.mNativeAlphaData[2]);
  ASSERT_NE(copy.mRLAlphaData, nullptr);
  const uint32_t* bits = copy.GetBits();
  EXPECT_EQ(bits[3], 0xFFFFFFFFu);
  EXPECT_EQ(bits[4], 0x4BEEFADEu);

  // A source holding only native data is read back for the copy and stays purged.
  TestOwner owner;
  MemoryImage purged(&owner);
  SetRow(purged, {0xFF102030, 0xFF405060}, 2);
  purged.PurgeBits();
  MemoryImage copy2(purged);
  EXPECT_EQ(purged.mBits, nullptr);
  ASSERT_NE(copy2.mBits, nullptr);
  EXPECT_EQ(copy2.mBits[1], 0xFF405060u);
  EXPECT_EQ(copy2.mApp, &owner);
}

TEST(MemoryImageTest, ImageSetMembershipAndTextureDrop) {
  TestOwner owner;
  {
    // The copy joins its source's owner. The explicit drop counts one removal and the two
    // destructors at the end of the block count one each, which makes 3.
    MemoryImage a(&owner);
    MemoryImage b(a);
    EXPECT_EQ(owner.mMemoryImageSet.size(), 2u);
    EXPECT_TRUE(owner.mMemoryImageSet.count(&a));
    a.DeleteExtraData();
    EXPECT_EQ(owner.removed3D, 1);
  }
  EXPECT_TRUE(owner.mMemoryImageSet.empty());
  EXPECT_EQ(owner.removed3D, 3);

  // Images made on two threads at once all join the set.
  std::vector<std::thread> threads;
  // Sized in advance so that the threads fill separate even and odd slots without reallocation.
  // Declared after owner, the images are destroyed first, while the set they leave still exists.
  std::vector<std::unique_ptr<MemoryImage>> images(200);
  for (int t = 0; t < 2; t++)
    threads.emplace_back([&, t] {
      for (int i = t; i < 200; i += 2)
        images[static_cast<size_t>(i)] = std::make_unique<MemoryImage>(&owner);
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(owner.mMemoryImageSet.size(), 200u);
}

TEST(MemoryImageTest, DeleteSoftwareDataKeepsPixels) {
  TestOwner owner;
  MemoryImage image(&owner);
  SetRow(image, {0xFF102030, 0x80405060}, 2);
  image.PurgeBits();
  // After the purge the pixels exist in native form alone, so this has to rebuild mBits before
  // freeing that data.
  image.DeleteSoftwareData();
  EXPECT_EQ(image.mNativeAlphaData, nullptr);
  ASSERT_NE(image.mBits, nullptr);
  EXPECT_EQ(image.mBits[0], 0xFF102030u);
}

} // namespace
