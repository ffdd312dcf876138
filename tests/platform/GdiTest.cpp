/*
 * Checks the GDI layer by its visible results: the font file a face name leads to, the numbers the
 * measuring calls return, and the pixels that text leaves in memory. Pixel tests draw into a
 * 32-bit DIB section or a raw 16-bit surface and then read that memory directly, counting pixels
 * rather than comparing whole glyph images. Most expected sizes rest on one font, Arial at a 16
 * pixel em, whose cell is 19 pixels high. A font has to be deselected from its contexts before it
 * is deleted, so tests put the old object back first.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The height is negated because a negative value asks for an em of that many pixels, while a
// positive one asks for the whole cell, ascent plus descent.
HFONT MakeFont(int pixelHeight, const char* face, int weight = FW_NORMAL, bool underline = false) {
  return CreateFontA(-pixelHeight, 0, 0, 0, weight, 0, underline, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0,
                     ANTIALIASED_QUALITY, 0, face);
}

// A memory context with a top-down 32-bit DIB section selected, filled white.
struct DibContext {
  DibContext(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down, so row 0 is at the start of bits and At can
    // index by y directly.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~DibContext() {
    // The bitmap has to leave the context before it can be deleted; deleting it also frees the
    // memory behind bits.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Rows of 32-bit pixels need no padding, so the stride is the width. The unused top byte is
  // masked off, and the result reads 0xRRGGBB, the reverse byte order of a COLORREF: RGB(0, 0,
  // 255) comes back as 0x0000FF.
  uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
  int width, height;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  uint32_t* bits = nullptr;
};

// A path without a slash comes back whole, since npos + 1 wraps to 0.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

} // namespace

TEST(Gdi, UsesTheShippedConfigurationFile) {
  std::string path = GdiFontConfigPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(FileName(path), "fonts.conf");
}

TEST(Gdi, WindowsFaceNamesResolveToPackagedFonts) {
  // Matching ignores case, bold and italic pick a separate file, and an unknown or empty face
  // falls back to the sans font instead of failing.
  struct Case {
    const char* face;
    bool bold, italic;
    const char* file;
  } cases[] = {
      {"Arial", false, false, "DejaVuSans.ttf"},
      {"arial", false, false, "DejaVuSans.ttf"},
      {"Arial", true, false, "DejaVuSans-Bold.ttf"},
      {"Arial", false, true, "DejaVuSans-Oblique.ttf"},
      {"Tahoma", false, false, "DejaVuSans.ttf"},
      {"Verdana", false, false, "DejaVuSans.ttf"},
      {"MS Sans Serif", false, false, "DejaVuSans.ttf"},
      {"Times New Roman", false, false, "DejaVuSerif.ttf"},
      {"Times New Roman", true, true, "DejaVuSerif-BoldItalic.ttf"},
      {"Courier New", false, false, "DejaVuSansMono.ttf"},
      {"No Such Face", false, false, "DejaVuSans.ttf"},
      {"", false, false, "DejaVuSans.ttf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileName(GdiResolveFace(c.face, c.bold, c.italic)), c.file) << c.face;
}

TEST(Gdi, MetricsOfACharacterHeight) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  HFONT font = MakeFont(16, "Arial");
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  ASSERT_NE(old, nullptr);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  // DejaVu Sans: Windows ascent 1901 and descent 483 units of 2048, at a 16 pixel em.
  EXPECT_EQ(tm.tmAscent, 15);
  // The scaled values are rounded: 1901 * 16 / 2048 = 14.85 gives 15 and 483 * 16 / 2048 = 3.77
  // gives 4. Their sum is the height, 19, and what exceeds the 16 pixel em is the internal
  // leading, 3.
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmHeight, 19);
  EXPECT_EQ(tm.tmInternalLeading, 3);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);

  // Larger sizes grow; a positive (cell) height gives that cell height.
  HFONT big = CreateFontA(38, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, big);
  TEXTMETRICA tm2{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm2));
  // Fitting an em to a cell height involves rounding, so one pixel either way is accepted.
  EXPECT_NEAR(tm2.tmHeight, 38, 1);

  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(big));
  DeleteDC(dc);
}

TEST(Gdi, WidthsAddUpAndAgreeAcrossCalls) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(16, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  INT w[3] = {};
  ASSERT_TRUE(GetCharWidth32W(dc, u'A', u'C', w));
  EXPECT_GT(w[0], 0);
  SIZE s{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ABC", 3, &s));
  EXPECT_EQ(s.cx, w[0] + w[1] + w[2]); // no kerning, as GDI's TextOut
  EXPECT_EQ(s.cy, 19);
  // Empty text is valid and has no width, whereas a negative count makes the call fail.
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"", 0, &s));
  EXPECT_EQ(s.cx, 0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc, u"A", -1, &s));

  // Each text is measured against a single line of equal width. The widest line decides, \r\n
  // counts as one break, && stands for one & and a lone & takes no room, unless DT_NOPREFIX keeps
  // them as written.
  struct Case {
    std::u16string text;
    UINT format;
    std::u16string same; // a single line measuring the same
    int lines;
  } cases[] = {
      {u"AB\nABC", DT_CALCRECT | DT_NOPREFIX, u"ABC", 2},
      {u"ABC\r\nA", DT_CALCRECT | DT_NOPREFIX, u"ABC", 2},
      {u"A&&B", DT_CALCRECT, u"A&B", 1},
      {u"&AB", DT_CALCRECT, u"AB", 1},
      {u"A&&B", DT_CALCRECT | DT_NOPREFIX, u"A&&B", 1},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    // With DT_CALCRECT the rectangle receives the measured size; starting at 0,0 makes right the
    // width and bottom the height.
    RECT r{0, 0, 0, 0};
    int h = DrawTextExW(dc, text.data(), static_cast<int>(text.size()), &r, c.format, nullptr);
    SIZE expect{};
    GetTextExtentPoint32W(dc, c.same.data(), static_cast<int>(c.same.size()), &expect);
    EXPECT_EQ(r.right, expect.cx);
    EXPECT_EQ(h, 19 * c.lines);
    EXPECT_EQ(r.bottom, 19 * c.lines);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST(Gdi, ObjectRules) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, OUT_TT_PRECIS, 0, ANTIALIASED_QUALITY, 0,
                           "Times New Roman");
  HGDIOBJ old = SelectObject(dc, font);
  EXPECT_FALSE(DeleteObject(font)) << "a selected font stays alive";

  LOGFONTA lf{};
  // Without a buffer the call returns the size needed: five 4-byte fields, eight single bytes and
  // a 32-byte face name make 60.
  EXPECT_EQ(GetObjectA(font, 0, nullptr), 60);
  ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), 60);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  HFONT copy = CreateFontIndirectA(&lf);
  ASSERT_NE(copy, nullptr);
  // SelectObject returns the object it replaces, here the first font.
  EXPECT_EQ(SelectObject(dc, copy), font);
  TEXTMETRICA a{}, b{};
  GetTextMetricsA(dc, &a);
  SelectObject(dc, font);
  GetTextMetricsA(dc, &b);
  EXPECT_EQ(a.tmHeight, b.tmHeight);
  EXPECT_EQ(a.tmAscent, b.tmAscent);

  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(copy));
  EXPECT_FALSE(DeleteObject(copy)) << "a deleted handle is no longer known";
  EXPECT_EQ(SelectObject(dc, copy), nullptr);

  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Starts as a non-null value so the check below proves that a failed call clears the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  // The depth is made valid first, leaving the negative width as the reason for the second
  // refusal.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biWidth = -4;
  EXPECT_EQ(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  DeleteDC(dc);
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(Gdi, TextOutDrawsInsideItsCellAndTheClip) {
  DibContext d(80, 30);
  HFONT font = MakeFont(16, "Arial");
  HGDIOBJ old = SelectObject(d.dc, font);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(0, 0, 0));
  SIZE s{};
  GetTextExtentPoint32W(d.dc, u"HH", 2, &s);
  ASSERT_TRUE(TextOutW(d.dc, 10, 5, u"HH", 2));

  int inked = 0, solid = 0, outside = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      // The cell is 19 rows high from y = 5 and as wide as the measured extent from x = 10;
      // antialiased edges count as ink too.
      bool inCell = x >= 10 && x < 10 + s.cx && y >= 5 && y < 5 + s.cy;
      if (d.At(x, y) != 0xFFFFFF) {
        ++inked;
        if (!inCell)
          ++outside;
      }
      if (d.At(x, y) == 0)
        ++solid;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(solid, 10) << "the stems of H are fully covered";
  EXPECT_EQ(outside, 0);

  // A clip keeps everything left of x = 20 untouched.
  DibContext c(80, 30);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  // The text starts at x = 10, so without the clip its first H would mark columns below 20.
  EXPECT_EQ(IntersectClipRect(c.dc, 20, 0, 80, 30), SIMPLEREGION);
  TextOutW(c.dc, 10, 5, u"HH", 2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(c.At(x, y), 0xFFFFFFu) << x << "," << y;
  // A new clip is cut against the current one: columns 0 to 10 share nothing with 20 to 80, so the
  // region is empty.
  EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 10, 10), NULLREGION);

  // Opaque mode fills the cell with the background colour first.
  DibContext o(80, 30);
  SelectObject(o.dc, font);
  SetBkColor(o.dc, RGB(0, 0, 255));
  SetTextColor(o.dc, RGB(255, 0, 0));
  TextOutW(o.dc, 0, 0, u"H", 1);
  // The corner lies in the cell but not on the letter, so it shows the background; the far corner
  // is outside the cell and stays white.
  EXPECT_EQ(o.At(0, 0), 0x0000FFu);
  EXPECT_EQ(o.At(79, 29), 0xFFFFFFu);

  SelectObject(d.dc, old);
  SelectObject(c.dc, old);
  SelectObject(o.dc, old);
  EXPECT_TRUE(DeleteObject(font));
}

TEST(Gdi, BottomUpDibSectionsStoreTheTopRowLast) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT top{0, 0, 4, 1};
  FillRect(dc, &top, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  auto* px = static_cast<uint32_t*>(p);
  // Memory starts with the bottom row, so the top row of this 4 by 3 picture begins at index 2 * 4
  // = 8.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[8] & 0xFFFFFF, 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(Gdi, SurfaceContextsBlendInTheSurfaceFormat) {
  // A 565 surface with a pitch wider than its row.
  const int w = 40, h = 24, pitch = 96;
  std::vector<uint8_t> mem(static_cast<size_t>(pitch) * h, 0);
  // A row of 40 pixels takes 80 bytes, so a pitch of 10 is refused.
  EXPECT_EQ(GdiCreateSurfaceDC(mem.data(), w, h, 10, 16, 0xF800, 0x7E0, 0x1F), nullptr);
  HDC dc = GdiCreateSurfaceDC(mem.data(), w, h, pitch, 16, 0xF800, 0x7E0, 0x1F);
  ASSERT_NE(dc, nullptr);
  HFONT font = MakeFont(20, "Arial", FW_BOLD);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOutW(dc, 2, 0, u"I", 1));
  int red = 0, other = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The low byte comes first, so full red, 0xF800, is stored as 00 F8. Mask 0x7FF below covers
      // green and blue; a partly covered pixel with only red bits counts in neither total.
      uint16_t v = static_cast<uint16_t>(mem[y * pitch + x * 2] | (mem[y * pitch + x * 2 + 1] << 8));
      if (v == 0xF800)
        ++red;
      else if (v != 0 && (v & 0x7FF) != 0)
        ++other; // only the red channel may change over black
    }
    for (int b = w * 2; b < pitch; ++b)
      ASSERT_EQ(mem[y * pitch + b], 0) << "nothing past the row";
  }
  EXPECT_GT(red, 10);
  EXPECT_EQ(other, 0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST(Gdi, ExtTextOutOptionsAndUnderline) {
  HFONT font = MakeFont(16, "Arial");
  HFONT underlined = MakeFont(16, "Arial", FW_NORMAL, true);

  // ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED keeps the
  // text inside it; dx spaces the characters.
  DibContext d(80, 30);
  HGDIOBJ old = SelectObject(d.dc, font);
  SetBkMode(d.dc, TRANSPARENT);
  SetBkColor(d.dc, RGB(0, 255, 0));
  RECT box{0, 0, 12, 30};
  // These advances replace the font's own, putting the second H at 2 + 40 = 42.
  INT dx[2] = {40, 40};
  ASSERT_TRUE(ExtTextOutW(d.dc, 2, 5, ETO_OPAQUE | ETO_CLIPPED, &box, u"HH", 2, dx));
  EXPECT_EQ(d.At(0, 29), 0x00FF00u);
  int inkRight = 0, inkLeft = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      uint32_t p = d.At(x, y);
      if (x >= 12)
        inkRight += p != 0xFFFFFF;
      else
        inkLeft += p != 0x00FF00;
    }
  EXPECT_GT(inkLeft, 10);
  EXPECT_EQ(inkRight, 0) << "the second H at x = 42 lies outside the clip";

  // An underlined font draws a line under the text's whole advance.
  DibContext u(80, 30);
  SelectObject(u.dc, underlined);
  SetBkMode(u.dc, TRANSPARENT);
  TextOutW(u.dc, 0, 0, u"..", 2);
  SIZE s{};
  GetTextExtentPoint32W(u.dc, u"..", 2, &s);
  int fullRows = 0;
  // The baseline is 15 rows down, so rows 16 to 18 are the descent. The dots stand above it with
  // gaps between them, so only an underline can fill a row there.
  for (int y = 16; y < 19; ++y) {
    bool full = true;
    for (int x = 0; x < s.cx; ++x)
      full = full && u.At(x, y) != 0xFFFFFF;
    fullRows += full;
  }
  EXPECT_GE(fullRows, 1);

  SelectObject(d.dc, old);
  SelectObject(u.dc, old);
  DeleteObject(font);
  DeleteObject(underlined);
}
