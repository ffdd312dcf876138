/*
 * Checks the image readers and writers by feeding them files that the fixtures build in memory, so
 * the expected pixels are known before decoding. Most tests pass bytes to a format's decoder and
 * compare the resulting 0xAARRGGBB values; the later ones write real files to a temporary folder
 * to exercise name lookup and alpha merging. Damaged input has two accepted outcomes: GIF and JPEG
 * keep what was read before the cut, while TGA, PNG and JPEG 2000 give null. The JPEG 2000 codec
 * and AlphaColor are process-wide state, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

#include <zlib.h>

#include "ImageFixtures.h"
#include "graphics/ImageLib.h"
#include "graphics/ImageLibReaders.h"
#include "platform/win32/WinBase.h"
#include "support/TestSupport.h"

using namespace Lumo;
using namespace Lumo::ImageLib;
using Fixtures::Bytes;

namespace {

// The source lives on the stack for the length of the call, and the result goes straight into a
// unique_ptr, so a test that stops at a failed ASSERT still frees the image. A null result passes
// through unchanged and is how callers see a rejected file.
std::unique_ptr<Image> Decode(Image* (*decode)(ImageSource&), const Bytes& bytes) {
  MemorySource source(bytes.data(), bytes.size());
  return std::unique_ptr<Image>(decode(source));
}

// Copies the pixels so whole images can be compared with one EXPECT_EQ. The width is widened to
// size_t before multiplying, so the product is not computed in int. The image must not be null,
// hence the ASSERT_NE before each use.
std::vector<uint32_t> Pixels(const Image& image) {
  return std::vector<uint32_t>(image.mBits, image.mBits + size_t(image.mWidth) * image.mHeight);
}

// Gives nearly every pixel its own value, so swapped rows, columns or channels show up. Pixel (2,
// 1) with alpha is 0x55281E1B: alpha 2*37+11 = 85, red 40, green 30, blue 3*9 = 27. Keep w at 13
// or less and h at 9 or less: x = 13 would make red 260 and spill into the alpha bits.
std::vector<uint32_t> Pattern(int w, int h, bool alpha) {
  std::vector<uint32_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px.push_back((alpha ? uint32_t((x * 37 + y * 11) & 0xFF) << 24 : 0xFF000000u) |
                   (uint32_t(x * 20) << 16) | (uint32_t(y * 30) << 8) | uint32_t((x ^ y) * 9));
  return px;
}

// Binary mode matters on Windows, where text mode would expand each 0x0A byte to two. The stream
// closes when the function returns, so the file is complete before a reader opens it.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------- TGA

TEST(ImageLibTest, TgaAcceptsOnlyUncompressed32BitTopLeft) {
  // A width of 5 and height of 3 differ, so exchanged dimensions cannot pass. Descriptor 0x28 in
  // the cases means 8 alpha bits plus the top-left origin bit 0x20; 0x08 drops that bit.
  auto px = Pattern(5, 3, true);
  struct Case {
    const char* name;
    Fixtures::TgaOptions options;
    bool ok;
  } cases[] = {
      {"plain", {}, true},
      {"id field and colour map skipped", {2, 32, 0x28, 7, 3}, true},
      {"bottom-left origin", {2, 32, 0x08, 0, 0}, false},
      {"24-bit", {2, 24, 0x28, 0, 0}, false},
      {"run-length type 10", {10, 32, 0x28, 0, 0}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Decode(DecodeTGA, Fixtures::MakeTga(5, 3, px, c.options));
    // Comparing against c.ok covers both directions: a wrongly accepted file fails here as surely
    // as a wrongly rejected one.
    ASSERT_EQ(image != nullptr, c.ok);
    if (image) {
      EXPECT_EQ(image->mWidth, 5);
      EXPECT_EQ(Pixels(*image), px);
    }
  }
  Bytes truncated = Fixtures::MakeTga(5, 3, px);
  // One missing byte is enough to reject the whole image; no partly filled picture is returned as
  // GIF would.
  truncated.resize(truncated.size() - 1);
  EXPECT_EQ(Decode(DecodeTGA, truncated), nullptr);
  // A header claiming 65535 x 65535 over a few bytes allocates nothing.
  Bytes huge = Fixtures::MakeTga(0, 0, {});
  // Bytes 12 to 15 are the width and height, two little-endian 16-bit values. At four bytes a
  // pixel the claimed size would need about 17 GB.
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  EXPECT_EQ(Decode(DecodeTGA, huge), nullptr);
}

// ---------------------------------------------------------------- GIF

struct GifImage {
  int w, h;
  // Indices run in display order, top row first, even when the file stores its rows interlaced.
  // Palette entries are 0xRRGGBB without alpha; Expected adds it.
  std::vector<uint8_t> indices;
  std::vector<uint32_t> palette;
};

// The seed fixes the picture, so a failure repeats. Random indices also compress badly, which
// makes the LZW table grow quickly. Palette entries differ from each other because green is i and
// blue is 255 - i: entry 3 is 0x9F03FC.
GifImage RandomGif(int w, int h, int codeSize, uint32_t seed) {
  std::mt19937 rng(seed);
  GifImage g{w, h, {}, {}};
  int colors = 1 << codeSize;
  for (int i = 0; i < colors; i++)
    g.palette.push_back(0x010000u * uint32_t((i * 53) & 0xFF) + 0x0100u * uint32_t(i) +
                        uint32_t(255 - i));
  // The remainder keeps each index inside the palette, and with codeSize at most 8 it fits a byte.
  for (int i = 0; i < w * h; i++)
    g.indices.push_back(uint8_t(rng() % uint32_t(colors)));
  return g;
}

// The default of -1 matches no index, since a byte converts to 0 through 255. A transparent pixel
// is expected as plain 0, with its palette colour dropped as well as its alpha.
std::vector<uint32_t> Expected(const GifImage& g, int transparent = -1) {
  std::vector<uint32_t> px;
  for (uint8_t i : g.indices)
    px.push_back(int(i) == transparent ? 0 : 0xFF000000u | g.palette[i]);
  return px;
}

// Every case must decode to the same indices that went in, whatever the block layout or code
// stream. The two 128 x 96 cases hold 12288 random pixels, enough to fill the 4096-entry LZW
// table; one then resets it and the other keeps using the full table.
TEST(ImageLibTest, GifVariantsDecodeIndexExact) {
  struct Case {
    const char* name;
    int w, h, codeSize;
    Fixtures::GifOptions options;
  } cases[] = {
      {"code size 2", 9, 7, 2, {.minCodeSize = 2}},
      {"code size 5, GIF87a", 16, 4, 5, {.minCodeSize = 5, .signature = "GIF87a"}},
      {"code size 8, table resets", 128, 96, 8, {.minCodeSize = 8}},
      {"full table without a clear", 128, 96, 8, {.minCodeSize = 8, .deferredClear = true}},
      {"local table over a grey global one", 10, 10, 3, {.minCodeSize = 3, .localTable = true}},
      {"interlaced", 6, 11, 4, {.minCodeSize = 4, .interlace = true}},
      {"comment and application blocks", 8, 8, 2, {.minCodeSize = 2, .extras = true}},
      {"second image ignored", 8, 8, 2, {.minCodeSize = 2, .secondImage = true}},
      {"no leading clear code", 8, 8, 3, {.minCodeSize = 3, .clearFirst = false}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifImage g = RandomGif(c.w, c.h, c.codeSize, 7);
    auto image = Decode(DecodeGIF, Fixtures::MakeGif(c.w, c.h, g.indices, g.palette, c.options));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mWidth, c.w);
    EXPECT_EQ(image->mHeight, c.h);
    // The expectation is built from display order and the global palette alone, so the interlaced
    // and local-table cases prove that rows are put back in place and that the local table wins.
    EXPECT_EQ(Pixels(*image), Expected(g));
  }
}

// With minimum code size 2, clear is 4 and end is 5. Codes are packed from the low bit up: 4 + (0
// << 3) + (5 << 6) = 0x144, stored as 0x44 0x01. Being independent of the fixture encoder, these
// bytes would expose a mistake that encoder and decoder share.
TEST(ImageLibTest, GifHandMadeOnePixelFiles) {
  // Clear, index 0, end in three 3-bit codes (0x44 0x01), written out by hand.
  Bytes white = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
  auto image = Decode(DecodeGIF, white);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0xFFFFFFFFu);
  // The same picture with a graphic control block in front: its flag byte 1 turns transparency on
  // and its index byte names colour 0. The only pixel uses that index, so white becomes 0.
  Bytes clear = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                 '!', 0xF9, 4, 1, 0, 0, 0, 0,
                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
  image = Decode(DecodeGIF, clear);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0u);
}

TEST(ImageLibTest, GifTransparencyAndInterlacedRowOrder) {
  GifImage g = RandomGif(5, 4, 2, 3);
  auto image = Decode(DecodeGIF, Fixtures::MakeGif(5, 4, g.indices, g.palette,
                                                   {.minCodeSize = 2, .transparent = 3}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Pixels(*image), Expected(g, 3));

  // Each row one colour: an interlaced 4-row image is stored as rows 0, 2, 1, 3.
  GifImage rows{3, 4, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0x10, 0x20, 0x30, 0x40}};
  // Interlace passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. Four rows leave the
  // second pass empty, and a decoder has to skip it without consuming a row.
  Bytes interlaced = Fixtures::MakeGif(3, 4, rows.indices, rows.palette,
                                       {.minCodeSize = 2, .interlace = true});
  image = Decode(DecodeGIF, interlaced);
  ASSERT_NE(image, nullptr);
  // Ignoring the interlace flag would swap the two middle rows, and since each row has one colour
  // the mismatch is easy to read.
  EXPECT_EQ(Pixels(*image), Expected(rows));
}

TEST(ImageLibTest, GifOddInputs) {
  GifImage g = RandomGif(60, 60, 4, 11);
  Bytes good = Fixtures::MakeGif(60, 60, g.indices, g.palette, {.minCodeSize = 4});

  // Truncated in the image data: the rows read so far, the rest transparent black.
  Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
  auto image = Decode(DecodeGIF, cut);
  ASSERT_NE(image, nullptr);
  auto px = Pixels(*image);
  auto expect = Expected(g);
  // Only the two ends are checked, because where the cut falls in the picture depends on how well
  // the data compressed. The first pixel lies well before it and the last well after.
  EXPECT_EQ(px[0], expect[0]);
  EXPECT_EQ(px.back(), 0u);

  // Indices past the colour map, and no colour map at all, give transparent black.
  GifImage wide = RandomGif(8, 8, 3, 5);
  wide.palette.resize(4); // a 4-entry table for indices up to 7
  image = Decode(DecodeGIF, Fixtures::MakeGif(8, 8, wide.indices, wide.palette, {.minCodeSize = 3}));
  ASSERT_NE(image, nullptr);
  // Index 2 still gets its colour with full alpha, while index 5 lies past the four entries and
  // must give 0 instead of a read beyond the table.
  for (size_t i = 0; i < wide.indices.size(); i++)
    EXPECT_EQ(image->mBits[i], wide.indices[i] < 4 ? 0xFF000000u | wide.palette[wide.indices[i]] : 0u);
  image = Decode(DecodeGIF, Fixtures::MakeGif(8, 8, wide.indices, wide.palette,
                                              {.minCodeSize = 3, .noTable = true}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0u);

  // Each of these holds the 6-byte signature and 7-byte screen descriptor, with flags 0 so that no
  // colour table follows. What comes next, or its absence, is then the first thing read as a
  // block.
  struct Bad {
    const char* name;
    Bytes bytes;
  } bad[] = {
      {"signature", Bytes{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"trailer before any image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"end of file before any image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
  };
  for (auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Decode(DecodeGIF, b.bytes), nullptr);
  }
  // Zero width, a huge size, and a minimum code size past 11.
  Bytes zero = good;
  size_t desc = good.size() - 1; // find the image descriptor
  // The search starts after the 13 header bytes and the 16 palette entries of 3 bytes, since a
  // colour byte equal to a comma would otherwise be taken for the descriptor.
  for (size_t i = 13 + 48; i < good.size(); i++)
    if (good[i] == ',') {
      desc = i;
      break;
    }
  // Counted from the comma, width is at 5 and 6, height at 7 and 8, flags at 9, and with no local
  // table the minimum code size is at 10.
  zero[desc + 5] = zero[desc + 6] = 0;
  EXPECT_EQ(Decode(DecodeGIF, zero), nullptr);
  Bytes huge = good;
  huge[desc + 5] = huge[desc + 6] = huge[desc + 7] = huge[desc + 8] = 0xFF;
  EXPECT_EQ(Decode(DecodeGIF, huge), nullptr);
  Bytes code = good;
  // A minimum of 12 would make the first codes 13 bits wide, over the 12-bit limit of GIF; 11 is
  // the largest value whose clear code still fits.
  code[desc + 10] = 12;
  EXPECT_EQ(Decode(DecodeGIF, code), nullptr);
}

// ---------------------------------------------------------------- PNG

TEST(ImageLibTest, PngEveryColourTypeArrivesAsArgb) {
  // The odd width makes packed rows end inside a byte: seven pixels take 7 bits at depth 1 and 28
  // bits at depth 4. A decoder that ran rows together would shift every row after the first.
  const int w = 7, h = 5;
  struct Case {
    const char* name;
    Fixtures::PngSpec spec;
  } cases[] = {
      {"palette 1", {PNG_COLOR_TYPE_PALETTE, 1}},
      {"palette 2 tRNS", {PNG_COLOR_TYPE_PALETTE, 2, false, true}},
      {"palette 4", {PNG_COLOR_TYPE_PALETTE, 4}},
      {"palette 8 tRNS", {PNG_COLOR_TYPE_PALETTE, 8, false, true}},
      {"grey 1", {PNG_COLOR_TYPE_GRAY, 1}},
      {"grey 2", {PNG_COLOR_TYPE_GRAY, 2}},
      {"grey 4", {PNG_COLOR_TYPE_GRAY, 4}},
      {"grey 8 tRNS", {PNG_COLOR_TYPE_GRAY, 8, false, true}},
      {"grey 16", {PNG_COLOR_TYPE_GRAY, 16}},
      {"grey alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
      {"grey alpha 16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16}},
      {"rgb 8", {PNG_COLOR_TYPE_RGB, 8}},
      {"rgb 16", {PNG_COLOR_TYPE_RGB, 16}},
      {"rgba 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}},
      {"rgba 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16}},
      {"rgba 8 interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}},
      {"palette 8 interlaced", {PNG_COLOR_TYPE_PALETTE, 8, true}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& s = c.spec;
    int levels = s.colorType == PNG_COLOR_TYPE_PALETTE ? (1 << s.bitDepth) : 0;
    std::vector<uint32_t> palette;
    // Alpha falls as red rises, so each entry has its own alpha. For four levels, entry 1 is
    // 0xAA553301: alpha 255 - 85 = 170 and red 85. Non-palette types have zero levels and leave
    // the palette empty.
    for (int i = 0; i < levels; i++)
      palette.push_back((uint32_t(255 - i * 255 / std::max(levels - 1, 1)) << 24) |
                        (uint32_t(i * 255 / std::max(levels - 1, 1)) << 16) | 0x3300u |
                        uint32_t(i));
    std::vector<uint16_t> samples;
    std::vector<uint32_t> expect;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        int i = y * w + x;
        if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
          int idx = i % levels;
          samples.push_back(uint16_t(idx));
          uint32_t c = palette[size_t(idx)];
          // The palette's alpha counts only when the file carries a tRNS chunk; without one the
          // same entry must arrive opaque, so 0xAA553301 becomes 0xFF553301.
          expect.push_back(s.trns ? c : (c | 0xFF000000u));
          continue;
        }
        // A grey level exact at every bit depth: all bits equal.
        int maxLevel = (1 << std::min(s.bitDepth, 8)) - 1;
        // At depth 2 the levels are 0 to 3, and i = 2 gives level 2, grey 170 or 0xAA: the bit
        // pair 10 repeated. Depth 16 is held to 256 levels, so its expected 8-bit value is exact
        // too.
        int level = (i * 3) % (maxLevel + 1);
        uint16_t grey8 = uint16_t(level * 255 / maxLevel);
        // Multiplying by 257 puts the same byte in both halves, 0xAA becoming 0xAAAA. Going back
        // to 8 bits then gives 0xAA whether the low half is dropped or rounded.
        uint16_t v16 = uint16_t(grey8 * 257);
        uint16_t a16 = uint16_t(((i * 41) & 0xFF) * 257);
        uint32_t a = (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                      s.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
                         ? uint32_t(a16 >> 8)
                         : 255u;
        if (s.colorType == PNG_COLOR_TYPE_GRAY || s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
          samples.push_back(v16);
          if (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            samples.push_back(a16);
          // For grey, tRNS names a single transparent level, here 0. In the 8-bit case only the
          // first pixel has it, because i * 3 reaches no more than 102. The grey value stays 0, so
          // just the alpha changes.
          if (s.trns && grey8 == 0)
            a = 0;
          expect.push_back((a << 24) | uint32_t(grey8) * 0x010101u);
        } else {
          // Red follows x, blue follows y and green follows the pixel number, so exchanged
          // channels cannot match by chance across the image.
          uint16_t r = uint16_t(((x * 40) & 0xFF) * 257), g = v16, b = uint16_t(((y * 50) & 0xFF) * 257);
          samples.push_back(r);
          samples.push_back(g);
          samples.push_back(b);
          if (s.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
            samples.push_back(a16);
          expect.push_back((a << 24) | (uint32_t(r >> 8) << 16) | (uint32_t(g >> 8) << 8) |
                           uint32_t(b >> 8));
        }
      }
    Bytes file = Fixtures::MakePng(w, h, s, samples, palette);
    // An empty result means the fixture failed to encode; stopping here keeps that apart from a
    // decoder failure.
    ASSERT_FALSE(file.empty());
    auto image = Decode(DecodePNG, file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixels(*image), expect);
  }
}

TEST(ImageLibTest, PngWrittenReadsBackExactly) {
  LumoTest::TempDir dir;
  // Alpha varies from pixel to pixel, so a writer that dropped alpha or multiplied the colours by
  // it would fail the exact comparison.
  auto px = Pattern(13, 9, true);
  Image source;
  source.mWidth = 13;
  source.mHeight = 9;
  source.mBits = new uint32_t[px.size()];
  std::copy(px.begin(), px.end(), source.mBits);
  std::string path = (dir.Path() / "shot.png").string();
  ASSERT_TRUE(SavePNG(path, &source));
  std::unique_ptr<Image> back(ReadPNG(path));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixels(*back), px);
  // Saving does not create missing folders. The next call uses a path already proven writable, so
  // the null image alone accounts for its failure.
  EXPECT_FALSE(SavePNG((dir.Path() / "missing" / "folder" / "x.png").string(), &source));
  EXPECT_FALSE(SavePNG(path, nullptr));
}

TEST(ImageLibTest, PngDamagedFilesFail) {
  Bytes good = Fixtures::MakePng(4, 4, {PNG_COLOR_TYPE_RGB, 8}, std::vector<uint16_t>(48, 0x8080));
  // The closing chunk takes 12 bytes, so removing 20 also cuts into what comes before it.
  Bytes cut(good.begin(), good.begin() + long(good.size() - 20));
  Bytes flipped = good;
  flipped[40] ^= 0xFF; // inside the image data: a checksum failure
  Bytes huge = good;
  huge[16] = 0x7F; // width 0x7F000004
  // The undamaged file goes through the same loop as a control: it must decode, which shows that
  // the damage is what makes the others fail.
  for (const Bytes* b : {&cut, &flipped, &huge, &good}) {
    auto image = Decode(DecodePNG, *b);
    EXPECT_EQ(image != nullptr, b == &good);
  }
  EXPECT_EQ(Decode(DecodePNG, Bytes{}), nullptr);
}

// Text, profile and scale chunks are skipped unread: a damaged one does not matter,
// and one claiming nearly 2 GiB fails at the short read without allocating it.
TEST(ImageLibTest, PngTextAndProfileChunksAreSkipped) {
  Bytes good = Fixtures::MakePng(4, 4, {PNG_COLOR_TYPE_RGB, 8}, std::vector<uint16_t>(48, 0x4080));
  // Builds one chunk as length, type, body and checksum. The length written is the claimed value,
  // not the body's size, so a caller can make the two disagree.
  auto withChunk = [&](const char* type, const std::string& body, uint32_t claimed) {
    Bytes chunk = {uint8_t(claimed >> 24), uint8_t(claimed >> 16), uint8_t(claimed >> 8), uint8_t(claimed)};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // PNG computes the checksum over type and body without the length, hence the offset of 4. It
    // is always valid here, so a chunk cannot be turned away for its checksum before its content
    // matters.
    uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int s = 24; s >= 0; s -= 8)
      chunk.push_back(uint8_t(crc >> s));
    Bytes file = good;
    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum 4),
    // which puts the first legal place for another chunk at 33.
    file.insert(file.begin() + 33, chunk.begin(), chunk.end()); // after the header chunk
    return file;
  };
  auto plain = Decode(DecodePNG, good);
  ASSERT_NE(plain, nullptr);
  // The explicit string lengths are needed because the bodies contain zero bytes: "Title", a zero
  // and "x" make 7, where a plain literal would stop at 5.
  for (const Bytes& b : {withChunk("tEXt", std::string("Title\0x", 7), 7),
                        withChunk("iCCP", std::string("p\0\0garbage", 10), 10),
                        withChunk("sCAL", "garbage", 7), withChunk("pCAL", "garbage", 7)}) {
    auto image = Decode(DecodePNG, b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(image->mBits, image->mBits + 16),
              std::vector<uint32_t>(plain->mBits, plain->mBits + 16));
  }
  // 0x7FFFFFF0 is just under the largest chunk length PNG allows, so the length is legal in itself
  // and only the missing data can fail the read.
  for (const char* type : {"tEXt", "sCAL", "pCAL"})
    EXPECT_EQ(Decode(DecodePNG, withChunk(type, "Title", 0x7FFFFFF0u)), nullptr) << type;
}

// ---------------------------------------------------------------- JPEG

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Averages the squared error over blue, green and red; the shift stops before 24, so alpha is
  // left out. Errors of 8 in every channel give a mean of 64 and about 30.1 dB, so a limit of 30
  // allows an error of roughly 8 levels. Identical images return 99, avoiding a division by zero.
  // The second vector must be at least as long as the first.
  double se = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int s = 0; s < 24; s += 8) {
      double d = double((a[i] >> s) & 0xFF) - double((b[i] >> s) & 0xFF);
      se += d * d;
    }
  double mse = se / (a.size() * 3.0);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ImageLibTest, JpegWrittenReadsBackClose) {
  LumoTest::TempDir dir;
  const int w = 32, h = 24;
  std::vector<uint32_t> px;
  // A smooth gradient suits JPEG and keeps the loss small. Alpha is 0x80 on purpose: the later
  // check for 0xFF would prove nothing if the source were already opaque.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px.push_back(0x80000000u | (uint32_t(x * 8) << 16) | (uint32_t(y * 10) << 8) | 0x40u);
  Image source;
  source.mWidth = w;
  source.mHeight = h;
  source.mBits = new uint32_t[px.size()];
  std::copy(px.begin(), px.end(), source.mBits);
  std::string path = (dir.Path() / "thumb.jpg").string();
  ASSERT_TRUE(SaveJPEG(path, &source));
  std::unique_ptr<Image> back(ReadJPEG(path));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->mWidth, w);
  EXPECT_EQ(back->mBits[0] >> 24, 0xFFu); // JPEG keeps no alpha
  EXPECT_GT(Psnr(Pixels(*back), px), 30.0);
}

TEST(ImageLibTest, JpegGreyColourProgressiveAndDamage) {
  const int w = 16, h = 8;
  // One, three and four bytes a pixel, matching the component counts passed to MakeJpeg. Grey
  // rises by 2 a pixel and ends at 254, so it does not wrap.
  std::vector<uint8_t> grey(w * h, 0), rgb(w * h * 3), cmyk(w * h * 4, 100);
  for (int i = 0; i < w * h; i++) {
    grey[size_t(i)] = uint8_t(i * 2);
    rgb[size_t(i) * 3] = 200;
    rgb[size_t(i) * 3 + 1] = 40;
    rgb[size_t(i) * 3 + 2] = 90;
  }
  auto g = Decode(DecodeJPEG, Fixtures::MakeJpeg(w, h, 1, grey, 100));
  ASSERT_NE(g, nullptr);
  // Pixel 5 was written as 10. The tolerance of 3 allows for JPEG loss even at quality 100, while
  // red and blue must still be exactly equal.
  uint32_t p = g->mBits[5];
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF); // grey replicated
  EXPECT_NEAR(int(p & 0xFF), 10, 3);

  // The picture is one flat colour, so any pixel would do. Baseline and progressive files must
  // both come out as 200, 40, 90 within 4 levels, which also rules out exchanged red and blue.
  for (bool progressive : {false, true}) {
    auto c = Decode(DecodeJPEG, Fixtures::MakeJpeg(w, h, 3, rgb, 95, progressive));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(int((c->mBits[20] >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(int((c->mBits[20] >> 8) & 0xFF), 40, 4);
    EXPECT_NEAR(int(c->mBits[20] & 0xFF), 90, 4);
  }
  // Four-component files are refused outright, not converted to RGB.
  EXPECT_EQ(Decode(DecodeJPEG, Fixtures::MakeJpeg(w, h, 4, cmyk)), nullptr);
  EXPECT_EQ(Decode(DecodeJPEG, Bytes{}), nullptr);            // "Empty input file"
  EXPECT_EQ(Decode(DecodeJPEG, Bytes{0xFF, 0xD8, 0x00}), nullptr);
  // Cut inside the scan: the library's warning, and the picture so far.
  std::vector<uint8_t> noise(64 * 64 * 3);
  // Noise compresses badly, so the scan makes up most of the file and half its length falls inside
  // the picture data, not in the headers.
  std::mt19937 rng(5);
  for (auto& v : noise)
    v = uint8_t(rng());
  Bytes cut = Fixtures::MakeJpeg(64, 64, 3, noise);
  cut.resize(cut.size() / 2);
  auto partial = Decode(DecodeJPEG, cut);
  ASSERT_NE(partial, nullptr);
  // The image keeps its full declared size even though only part of the scan was there.
  EXPECT_EQ(partial->mWidth, 64);
}

// ---------------------------------------------------------------- JPEG 2000

TEST(ImageLibTest, Jpeg2000LosslessThroughTheCodecTable) {
  // Reads depend on the codec being open, and that state is shared by the whole process. The steps
  // below rely on their order, each starting from what the one before left loaded.
  OpenJPEG2000Codec();
  const int w = 9, h = 6;
  std::vector<std::vector<uint8_t>> rgb(3, std::vector<uint8_t>(w * h)), grey(1);
  // The planes differ so that exchanged components are noticed. Fifty-four pixels take red to 212
  // and green down to 202, while blue passes 255 and wraps.
  for (int i = 0; i < w * h; i++) {
    rgb[0][size_t(i)] = uint8_t(i * 4);
    rgb[1][size_t(i)] = uint8_t(255 - i);
    rgb[2][size_t(i)] = uint8_t(i * 7);
  }
  grey[0] = rgb[1];
  for (bool jp2 : {false, true}) {
    SCOPED_TRACE(jp2 ? "jp2" : "j2k");
    auto c = Decode(DecodeJPEG2000, Fixtures::MakeJ2k(w, h, rgb, jp2));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mWidth, w);
    // The fixtures encode without loss, so exact equality is required here where JPEG needs a
    // tolerance.
    for (int i = 0; i < w * h; i++)
      ASSERT_EQ(c->mBits[i], 0xFF000000u | (uint32_t(rgb[0][size_t(i)]) << 16) |
                                 (uint32_t(rgb[1][size_t(i)]) << 8) | rgb[2][size_t(i)]);
    auto g = Decode(DecodeJPEG2000, Fixtures::MakeJ2k(w, h, grey, jp2));
    ASSERT_NE(g, nullptr);
    // One component is copied to all three colours: plane value 255 - 3 = 252 gives 0xFFFCFCFC.
    EXPECT_EQ(g->mBits[3], 0xFF000000u | uint32_t(grey[0][3]) * 0x010101u);
  }
  Bytes good = Fixtures::MakeJ2k(w, h, rgb, false);
  Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
  EXPECT_EQ(Decode(DecodeJPEG2000, cut), nullptr);
  EXPECT_EQ(Decode(DecodeJPEG2000, Bytes{1, 2, 3, 4, 5, 6, 7, 8}), nullptr);

  // Without the library nothing is read; after re-opening it works again.
  CloseJPEG2000Codec();
  EXPECT_EQ(Decode(DecodeJPEG2000, good), nullptr);
  OpenJPEG2000Codec();
  EXPECT_NE(Decode(DecodeJPEG2000, good), nullptr);

  // A missing entry point frees the library: this and every later read fail.
  CloseJPEG2000Codec();
  // The function has to be marked missing before the codec is opened, and the codec closed before
  // that, because a library already loaded would keep working.
  SetLibraryFunctionMissing("j2k-codec.dll", "_J2K_getErrorStr@4");
  OpenJPEG2000Codec();
  EXPECT_EQ(Decode(DecodeJPEG2000, good), nullptr);
  SetLibraryFunctionMissing("j2k-codec.dll", "_J2K_getErrorStr@4", false);
  // Restoring the entry point is not enough. Reading does not retry the load, so null remains the
  // answer until the codec is opened again.
  EXPECT_EQ(Decode(DecodeJPEG2000, good), nullptr);
  // A count of zero shows that the failed open released the library it had loaded.
  EXPECT_EQ(LibraryLoadCount("j2k-codec.dll"), 0);
  // A library that is not there loads nothing.
  SetLibraryMissing("j2k-codec.dll");
  OpenJPEG2000Codec();
  EXPECT_EQ(Decode(DecodeJPEG2000, good), nullptr);
  SetLibraryMissing("j2k-codec.dll", false);
  OpenJPEG2000Codec();
  // Ends with the library present and the codec open, the state in which the test began its reads.
  EXPECT_NE(Decode(DecodeJPEG2000, good), nullptr);
}

// ---------------------------------------------------------------- ReadImageFile

TEST(ImageLibTest, ExtensionsAndOrder) {
  LumoTest::TempDir dir;
  std::string base = (dir.Path() / "title").string();
  // The two files share a base name but hold different pixels, so the first pixel tells which one
  // was read: 0x01 for TGA, 0x10 for GIF.
  auto tga = Fixtures::MakeTga(2, 1, {0xFF000001, 0xFF000002});
  GifImage g{2, 1, {0, 1}, {0x000010, 0x000020, 0, 0}};
  auto gif = Fixtures::MakeGif(2, 1, g.indices, g.palette, {.minCodeSize = 2});
  WriteFile(base + ".gif", gif);
  std::unique_ptr<Image> image(ReadImageFile(base, false));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0xFF000010u);
  WriteFile(base + ".tga", tga); // earlier in the order than ".gif"
  image.reset(ReadImageFile(base, false));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0xFF000001u);
  // An extension picks one reader, compared without regard to case; it opens the
  // lower-case name.
  image.reset(ReadImageFile(base + ".GIF", false));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[0], 0xFF000010u);
  // A name with an extension does not fall back to others: title.tga and title.gif both exist, yet
  // these three give null.
  EXPECT_EQ(ReadImageFile(base + ".PNG", false), nullptr);
  EXPECT_EQ(ReadImageFile(base + ".bmp", false), nullptr);
  EXPECT_EQ(ReadImageFile(base + ".jpeg", false), nullptr);
  // A dot in a folder name is no extension.
  std::string dotted = (dir.Path() / "v1.2" / "title").string();
  std::filesystem::create_directories(dir.Path() / "v1.2");
  WriteFile(dotted + ".tga", tga);
  // The last dot in this path comes before the last separator. Treating "2/title" as an extension
  // would find no reader and give null.
  image.reset(ReadImageFile(dotted, false));
  EXPECT_NE(image, nullptr);
}

TEST(ImageLibTest, AlphaFilesMergeBlueIntoAlpha) {
  LumoTest::TempDir dir;
  std::string base = (dir.Path() / "title").string();
  std::string alphaFront = (dir.Path() / "_title").string();
  WriteFile(base + ".tga", Fixtures::MakeTga(2, 1, {0xFF112233, 0xFF445566}));
  WriteFile(alphaFront + ".tga", Fixtures::MakeTga(2, 1, {0xFF000080, 0xFFFFFF00}));
  std::unique_ptr<Image> image(ReadImageFile(base, true));
  ASSERT_NE(image, nullptr);
  // Only the blue byte of the alpha file counts. Its 0x80 becomes the first alpha, and 0xFFFFFF00
  // gives alpha 0 in spite of full red and green. The colours come from the main file untouched.
  EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0x80112233, 0x00445566}));

  // "name_" is the second place to look; an alpha file of another size is ignored.
  std::filesystem::remove(alphaFront + ".tga");
  WriteFile(base + "_.tga", Fixtures::MakeTga(1, 1, {0xFF000001}));
  image.reset(ReadImageFile(base, true));
  ASSERT_NE(image, nullptr);
  // The 1 x 1 alpha file does not match the 2 x 1 picture, so the original alpha of 0xFF stays.
  EXPECT_EQ(image->mBits[0], 0xFF112233u);

  // With an extension, the alpha file keeps it: title.tga pairs with _title.tga.
  WriteFile(alphaFront + ".tga", Fixtures::MakeTga(2, 1, {0xFF000007, 0xFF000009}));
  image.reset(ReadImageFile(base + ".tga", true));
  ASSERT_NE(image, nullptr);
  // The file title_.tga is still on disk, but the leading form wins: alpha 9 comes from the blue
  // byte of its second pixel.
  EXPECT_EQ(image->mBits[1], 0x09445566u);
}

TEST(ImageLibTest, AlphaOnlyImageTakesAlphaColor) {
  LumoTest::TempDir dir;
  std::string base = (dir.Path() / "glow").string();
  WriteFile((dir.Path() / "_glow.tga").string(), Fixtures::MakeTga(2, 1, {0xFF000000, 0xFF0000FF}));
  std::unique_ptr<Image> image(ReadImageFile(base, true));
  ASSERT_NE(image, nullptr);
  // With no colour file, the picture is built from the alpha file: blue 0 and 255 become the
  // alpha, and the colour is AlphaColor, white at this point.
  EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0x00FFFFFF, 0xFFFFFFFF}));
  AlphaColor = 0x123456;
  image.reset(ReadImageFile(base, true));
  // The global is restored before the assertions, so that a failed ASSERT cannot leave the colour
  // changed for later tests.
  AlphaColor = 0xFFFFFF;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mBits[1], 0xFF123456u);
  // Without the alpha search only "glow" itself is looked for, and no such picture exists.
  EXPECT_EQ(ReadImageFile(base, false), nullptr);
}

// Run by hand to refresh the fuzz seeds:
//   LUMO_FUZZ_CORPUS=/path/to/fuzz/corpus test_graphics --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteFuzzCorpus*'
TEST(ImageLibTest, DISABLED_WriteFuzzCorpus) {
  const char* root = std::getenv("LUMO_FUZZ_CORPUS");
  // Without the variable there is no folder to write to, so the test stops before creating
  // anything.
  ASSERT_NE(root, nullptr);
  std::filesystem::path r(root);
  // Each target has its own subfolder, created when needed. A seed of the same name is
  // overwritten, and since the random generators use fixed seeds, running this again rebuilds the
  // same pictures.
  auto put = [&](const char* target, const char* name, const Bytes& bytes) {
    std::filesystem::create_directories(r / target);
    WriteFile((r / target / name).string(), bytes);
  };
  auto px = Pattern(6, 4, true);
  put("image_tga", "plain.tga", Fixtures::MakeTga(6, 4, px));
  put("image_tga", "id_and_map.tga", Fixtures::MakeTga(6, 4, px, {2, 32, 0x28, 5, 2}));
  GifImage g = RandomGif(24, 10, 3, 1);
  put("image_gif", "plain.gif", Fixtures::MakeGif(24, 10, g.indices, g.palette, {.minCodeSize = 3}));
  put("image_gif", "interlaced_transparent.gif",
      Fixtures::MakeGif(24, 10, g.indices, g.palette,
                        {.minCodeSize = 3, .interlace = true, .localTable = true, .transparent = 2,
                         .extras = true}));
  // 5120 random pixels are enough to fill the LZW table, so this seed reaches the code that goes
  // on with a full table and no clear.
  GifImage big = RandomGif(80, 64, 8, 2);
  put("image_gif", "deferred.gif",
      Fixtures::MakeGif(80, 64, big.indices, big.palette, {.minCodeSize = 8, .deferredClear = true}));
  std::vector<uint16_t> rgba(6 * 4 * 4, 0x7777);
  put("image_png", "rgba.png", Fixtures::MakePng(6, 4, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, rgba));
  put("image_png", "rgba16_interlaced.png",
      Fixtures::MakePng(6, 4, {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}, rgba));
  // Four palette entries match depth 2, and their alphas of 0x80, 0xFF, 0 and 0x10 give the tRNS
  // chunk mixed values.
  put("image_png", "palette_trns.png",
      Fixtures::MakePng(6, 4, {PNG_COLOR_TYPE_PALETTE, 2, false, true},
                        std::vector<uint16_t>(24, 1), {0x80FF0000, 0xFF00FF00, 0, 0x10FFFFFF}));
  put("image_png", "grey4.png",
      Fixtures::MakePng(6, 4, {PNG_COLOR_TYPE_GRAY, 4}, std::vector<uint16_t>(24, 0x5555)));
  std::vector<uint8_t> rgb(8 * 8 * 3, 120), grey(8 * 8, 30);
  put("image_jpeg", "rgb.jpg", Fixtures::MakeJpeg(8, 8, 3, rgb));
  put("image_jpeg", "grey_progressive.jpg", Fixtures::MakeJpeg(8, 8, 1, grey, 80, true));
  std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(8 * 8, 77));
  put("image_j2k", "rgb.j2k", Fixtures::MakeJ2k(8, 8, planes, false));
  put("image_j2k", "rgb.jp2", Fixtures::MakeJ2k(8, 8, planes, true));
}

} // namespace
