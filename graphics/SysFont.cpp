/*
 * Creates GDI fonts and measures and draws UTF-16 text with them. Init makes the font and reads
 * its ascent and height, and the width methods select it into a short-lived memory context.
 * DrawString tries the destination image's DirectDraw surface first. If there is none, it renders
 * the text into a temporary image with alpha and draws that through the Graphics object. A font
 * that could not be created leaves mHFont null, and then widths are 0 and nothing is drawn.
 */
#include "graphics/SysFont.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/gdi/Gdi.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// a x b / c rounded half away from zero, -1 for a zero divisor (as Windows' MulDiv).
int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  // The product is taken in 64 bits, so two large ints cannot overflow before the division.
  long long p = static_cast<long long>(a) * b;
  // Half the divisor is added to the magnitude and the sign is put back afterwards. 11 points at
  // 96 dpi: (1056 + 36) / 72 = 15 pixels.
  long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                    : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
  return q > INT_MAX || q < INT_MIN ? -1 : static_cast<int>(q);
}

// Adds a position, a fractional translation and a whole offset, then cuts toward zero: 10 + 0.75 +
// 1 gives 11, and 3 - 3.5 gives 0. The limits are tested before the cast because converting an
// out-of-range value to int is undefined.
int TruncSum(int x, float t, int extra = 0) {
  long double v = static_cast<long double>(x) + t + extra;
  if (v >= INT_MAX)
    return INT_MAX;
  if (v <= INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

// Metrics and widths need a context with the font selected; a memory context measures
// exactly as the window's would.
class MeasureDC {
public:
  // A null font leaves the context's default font selected, which is enough for asking device
  // capabilities.
  explicit MeasureDC(HFONT font) : mDC(CreateCompatibleDC(nullptr)) {
    mOld = font ? SelectObject(mDC, font) : nullptr;
  }
  ~MeasureDC() {
    // The former font goes back before the context is deleted, so the measured font is no longer
    // selected anywhere and its owner may delete it.
    if (mOld)
      SelectObject(mDC, mOld);
    DeleteDC(mDC);
  }
  // A copy would delete the same context twice.
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  HDC Get() const { return mDC; }

private:
  HDC mDC;
  HGDIOBJ mOld = nullptr;
};

} // namespace

// The fixed 96 dpi makes the pixel size independent of the screen: 12 points are 16 pixels.
SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italics,
                 bool underline) {
  mApp = gAppBase;
  Init(faceName, pointSize, 96, 0, bold, italics, underline);
}

SysFont::SysFont(LumoAppBase* app, const std::string& faceName, int pointSize, int charSet) {
  mApp = app;
  MeasureDC dc(nullptr);
  Init(faceName, pointSize, GetDeviceCaps(dc.Get(), LOGPIXELSY), charSet, false, false, false);
}

// The copy gets its own GDI font because each destructor deletes its handle. Init is not run, so
// nothing is measured again. If the description cannot be read in full, mHFont stays null.
SysFont::SysFont(const SysFont& other) : Font(other), mApp(other.mApp) {
  LOGFONTA lf{};
  if (other.mHFont && GetObjectA(other.mHFont, sizeof lf, &lf) == sizeof lf)
    mHFont = CreateFontIndirectA(&lf);
}

SysFont::~SysFont() {
  if (mHFont)
    DeleteObject(mHFont);
}

// The caller owns the returned font.
Font* SysFont::Duplicate() { return new SysFont(*this); }

void SysFont::Init(const std::string& faceName, int pointSize, int dpi, int charSet, bool bold,
                   bool italics, bool underline) {
  int pixels = MulDiv(pointSize, dpi, 72);
  // A negative height asks GDI for the character height without internal leading; a positive one
  // would mean the whole cell.
  mHFont = CreateFontA(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italics, underline, 0,
                       static_cast<DWORD>(charSet), OUT_TT_PRECIS, 0, ANTIALIASED_QUALITY, 0,
                       faceName.c_str());
  MeasureDC dc(mHFont);
  TEXTMETRICA tm{};
  if (mHFont && GetTextMetricsA(dc.Get(), &tm)) {
    mAscent = tm.tmAscent;
    mHeight = tm.tmHeight;
  }
  mDrawShadow = false;
  mSimulateBold = false;
}

int SysFont::StringWidth(const std::u16string& text) {
  if (!mHFont || text.empty())
    return 0;
  MeasureDC dc(mHFont);
  // This path measures the text as a single run, so line breaks do not start new lines here.
  if (IsWin9x()) {
    SIZE size{};
    GetTextExtentPoint32W(dc.Get(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  // DrawTextExW takes a writable buffer, hence the copy. DT_CALCRECT only sizes the rectangle, and
  // DT_NOPREFIX keeps an ampersand as an ordinary character instead of an underline mark.
  std::u16string copy = text;
  RECT r{0, 0, 0, 0};
  DrawTextExW(dc.Get(), copy.data(), static_cast<int>(copy.size()), &r, DT_NOPREFIX | DT_CALCRECT,
              nullptr);
  return r.right;
}

// What StringWidth gives for each prefix, from one device context: the advances add
// up, and (except on the old systems' path) a line break starts a line and the widest
// line counts.
void SysFont::PrefixWidths(const std::u16string& text, std::vector<int>& widths) {
  // widths[i] belongs to the first i characters, so there is one entry more than characters and
  // entry 0 is 0. Without a font all entries stay 0.
  widths.assign(text.size() + 1, 0);
  if (!mHFont)
    return;
  MeasureDC dc(mHFont);
  const bool lines = !IsWin9x();
  long long line = 0, widest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (lines && (ch == u'\r' || ch == u'\n')) {
      line = 0;
    } else {
      SIZE size{};
      GetTextExtentPoint32W(dc.Get(), &ch, 1, &size);
      line += size.cx;
    }
    // The result never shrinks from one prefix to the next. With advances a = 10, b = 12, c = 8,
    // the text "ab\nc" gives 0, 10, 22, 22, 22.
    widest = std::max(widest, line);
    widths[i + 1] = static_cast<int>(std::min<long long>(widest, INT_MAX));
  }
}

// Here y is the baseline. The clip only reaches the surface path; the memory path relies on what
// g->DrawImage does.
void SysFont::DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                         const Rect& clip) {
  if (!g || !mHFont)
    return;
  if (DrawOnSurface(g, x, y, text, color, clip))
    return;
  if (g->mDestImage == &EmptyImage())
    return;
  DrawInMemory(g, x, y, text, color);
}

// False means there is no surface and the caller should render in memory. Once a surface is found
// the answer is true, even if it yields no device context.
bool SysFont::DrawOnSurface(Graphics* g, int x, int y, const std::u16string& text,
                            const Color& color, const Rect& clip) {
  auto* image = dynamic_cast<DDImage*>(g->mDestImage);
  if (!image)
    return false;
  IDirectDrawSurface* surface = image->GetSurface();
  if (!surface)
    return false;

  // DirectDraw gives out no device context for a locked surface, so a held lock is lifted here and
  // taken again at the end. mLockCount is not changed.
  const bool wasLocked = image->mLockCount > 0;
  if (wasLocked)
    surface->Unlock(nullptr);
  // On the screen while 3D is on the renderer's scene ends first, so the text lands
  // on top of what it drew.
  if (mApp && mApp->mWidgetManager && mApp->mWidgetManager->mImage == image && mApp->Is3DOn() &&
      mApp->mDDInterface)
    mApp->mDDInterface->Flush3D();
  HDC dc = nullptr;
  if (SUCCEEDED(surface->GetDC(&dc)) && dc) {
    HGDIOBJ old = SelectObject(dc, mHFont);
    SetBkMode(dc, TRANSPARENT);
    // The clip is in surface coordinates: the translation is added to the text position but not to
    // the clip. The right and bottom edges are exclusive.
    IntersectClipRect(dc, clip.mX, clip.mY, clip.mX + clip.mWidth, clip.mY + clip.mHeight);
    // GDI places text by its top edge, so the baseline is converted: y 50 with ascent 12 gives 39.
    const int top = y - mAscent + 1;
    const int n = static_cast<int>(text.size());
    // The shadow goes first so that the coloured text covers it.
    if (mDrawShadow) {
      SetTextColor(dc, RGB(0, 0, 0));
      TextOutW(dc, TruncSum(x, g->mTransX, 1), TruncSum(top, g->mTransY, 1), text.data(), n);
      if (mSimulateBold)
        TextOutW(dc, TruncSum(x, g->mTransX, 2), TruncSum(top, g->mTransY, 1), text.data(), n);
    }
    SetTextColor(dc, RGB(static_cast<BYTE>(color.mRed), static_cast<BYTE>(color.mGreen),
                         static_cast<BYTE>(color.mBlue)));
    const int py = TruncSum(top, g->mTransY);
    TextOutW(dc, TruncSum(x, g->mTransX), py, text.data(), n);
    if (mSimulateBold)
      TextOutW(dc, TruncSum(x, g->mTransX, 1), py, text.data(), n);
    SelectObject(dc, old);
    // The context must be given back before the surface can be locked again.
    surface->ReleaseDC(dc);
    // The surface now holds the only current pixels.
    image->DeleteMemoryCopies();
  }
  // Locking again refills mLockedSurfaceDesc, so a holder of the lock must take the pixel address
  // from it anew.
  if (wasLocked)
    surface->Lock(nullptr, &image->mLockedSurfaceDesc, DDLOCK_WAIT, nullptr);
  return true;
}

void SysFont::DrawInMemory(Graphics* g, int x, int y, const std::u16string& text,
                           const Color& color) {
  const int w = StringWidth(text), h = mHeight;
  if (w <= 0 || h <= 0)
    return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, mHFont);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows run from top to bottom, the order in which the loop below
  // fills the image.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* whiteBits = nullptr;
  void* blackBits = nullptr;
  HBITMAP onWhite = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &whiteBits, nullptr, 0);
  HBITMAP onBlack = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &blackBits, nullptr, 0);
  if (onWhite && onBlack) {
    const int n = static_cast<int>(text.size());
    const COLORREF ink = RGB(static_cast<BYTE>(color.mRed), static_cast<BYTE>(color.mGreen),
                             static_cast<BYTE>(color.mBlue));
    RECT all{0, 0, w, h};
    HGDIOBJ oldBitmap = nullptr;
    for (HBITMAP bmp : {onWhite, onBlack}) {
      HGDIOBJ prev = SelectObject(dc, bmp);
      // Only the first SelectObject returns the context's own bitmap; the second returns onWhite.
      // The original is needed to detach both bitmaps before they are deleted.
      if (!oldBitmap)
        oldBitmap = prev;
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(bmp == onWhite ? WHITE_BRUSH : BLACK_BRUSH)));
      SetBkMode(dc, TRANSPARENT);
      if (mDrawShadow) {
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutW(dc, 1, 1, text.data(), n);
        if (mSimulateBold)
          TextOutW(dc, 2, 1, text.data(), n);
      }
      SetTextColor(dc, ink);
      TextOutW(dc, 0, 0, text.data(), n);
      if (mSimulateBold)
        TextOutW(dc, 1, 0, text.data(), n);
    }
    SelectObject(dc, oldBitmap);

    // The text over white and over black gives each pixel's colour and coverage.
    MemoryImage image;
    image.Create(w, h);
    uint32_t* out = image.GetBits();
    const auto* white = static_cast<const uint32_t*>(whiteBits);
    const auto* black = static_cast<const uint32_t*>(blackBits);
    for (int i = 0; i < w * h; ++i) {
      uint32_t W = white[i] & 0xFFFFFF, K = black[i] & 0xFFFFFF;
      // The same result on both backgrounds means no background shows through: the pixel is
      // opaque.
      if (W == K) {
        out[i] = 0xFF000000 | W;
        continue;
      }
      // Both backgrounds are untouched, so the pixel is fully transparent.
      if (W == 0xFFFFFF && K == 0) {
        out[i] = 0;
        continue;
      }
      uint32_t alpha = 255, value[3];
      for (int c = 0; c < 3; ++c) {
        int wc = (W >> (8 * c)) & 0xFF, kc = (K >> (8 * c)) & 0xFF;
        // For coverage a, white gives a*ink + 255 - a and black gives a*ink (a as a fraction in
        // the ink term), so the difference plus 255 is the coverage. Ink 200 at coverage 128 reads
        // 100 on black and 227 on white: d = 128, and 100 * 255 / 128 restores 199.
        int d = kc - wc + 255;
        // A channel white on white and black on black carries no coverage.
        value[c] = d > 0 ? std::min<uint32_t>(255, static_cast<uint32_t>(kc * 255 / d)) : 0;
        // A pixel has one alpha for three channels, so the smallest coverage is used.
        alpha = std::min<uint32_t>(alpha, static_cast<uint32_t>(std::max(d, 0)));
      }
      out[i] = (alpha << 24) | (value[2] << 16) | (value[1] << 8) | value[0];
    }
    // The pixels were written through the raw pointer, so the image is told before it is drawn.
    image.BitsChanged();
    g->DrawImage(&image, x, y - mAscent);
  }
  // Also reached when only one of the two bitmaps could be created.
  if (onWhite)
    DeleteObject(onWhite);
  if (onBlack)
    DeleteObject(onBlack);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
}

} // namespace Lumo
