/*
 * Measures and draws text from glyph pictures that the shared font data holds in layers. Changing
 * the point size, scale or tags just marks the list of active layers as stale; measuring and
 * drawing call EnsureActiveLayers first, which picks the matching layers again and rescales their
 * pictures where needed. Drawing has two stages, both under ImageFontLock: the text is laid out
 * into a static pool of commands linked into one list per pass, then the lists are drawn from the
 * lowest pass to the highest.
 */
#include "graphics/ImageFont.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/win32/WinBase.h"

namespace Lumo {

namespace {

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. Casting a NaN or an out-of-range double to
// int is undefined, so NaN becomes 0 and the rest stops at the int limits.
int TruncToInt(double v) {
  if (!(v == v))
    return 0;
  if (v >= INT_MAX)
    return INT_MAX;
  if (v <= INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

ImageFontRenderPool& RenderPool() {
  static ImageFontRenderPool pool;
  return pool;
}

// The largest side of a rescaled glyph picture. Glyphs are laid out left to right and
// wrap into further rows at this width; a layer whose glyphs do not fit even so (one
// glyph wider than this, or rows taller) gets no picture and says so.
constexpr long long kMaxScaledSide = 16384;

std::u16string Upper(const std::u16string& s) { return StringToUpper(s); }

} // namespace

CriticalSection& ImageFontLock() {
  static CriticalSection lock;
  return lock;
}

// ---------------------------------------------------------------- active layers

ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : mBaseFontLayer(other.mBaseFontLayer), mScaledImage(other.mScaledImage),
      mOwnsImage(other.mOwnsImage) {
  // Both layers would delete an owned picture, so the copy needs its own; a borrowed one stays
  // shared with the font data.
  if (mOwnsImage && other.mScaledImage) {
    LumoAppBase* app = mBaseFontLayer ? mBaseFontLayer->mFontData->mApp : nullptr;
    mScaledImage = app ? app->DuplicateImage(other.mScaledImage) : new MemoryImage(*other.mScaledImage);
  }
  for (size_t p = 0; p < mScaledCharImageRects.size(); ++p)
    if (other.mScaledCharImageRects[p]) {
      mScaledCharImageRects[p].reset(new Rect[256]);
      std::copy(other.mScaledCharImageRects[p].get(), other.mScaledCharImageRects[p].get() + 256,
                mScaledCharImageRects[p].get());
    }
}

ActiveFontLayer::~ActiveFontLayer() {
  if (mOwnsImage)
    delete mScaledImage;
}

// ---------------------------------------------------------------- construction

ImageFont::ImageFont(const std::string& descriptorPath, LumoAppBase* app) : mFontData(new FontData) {
  mFontData->AddRef();
  mFontData->Load(descriptorPath, app);
  mPointSize = mFontData->mDefaultPointSize;
  BuildActiveLayers();
  mActiveListValid = true;
}

ImageFont::ImageFont(MemoryImage* image, const std::string& widthsPath) : mFontData(new FontData) {
  mFontData->AddRef();
  mFontData->LoadFromImage(image, widthsPath);
  mPointSize = mFontData->mDefaultPointSize;
  BuildActiveLayers();
  mActiveListValid = true;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other), mFontData(other.mFontData), mPointSize(other.mPointSize),
      mTagVector(other.mTagVector), mActiveListValid(other.mActiveListValid), mScale(other.mScale) {
  mFontData->AddRef();
  if (mActiveListValid)
    for (const ActiveFontLayer& active : other.mActiveLayerList)
      mActiveLayerList.emplace_back(active);
}

ImageFont::~ImageFont() {
  // The active layers point into the font data, so they go before the Release that may free it.
  mActiveLayerList.clear();
  mFontData->Release();
}

Font* ImageFont::Duplicate() { return new ImageFont(*this); }

void ImageFont::SetPointSize(int pointSize) {
  mPointSize = pointSize;
  mActiveListValid = false;
}

int ImageFont::GetPointSize() { return mPointSize; }

void ImageFont::SetScale(double scale) {
  mScale = scale;
  mActiveListValid = false;
}

int ImageFont::GetDefaultPointSize() { return mFontData->mDefaultPointSize; }

bool ImageFont::HasTag(const std::u16string& tag) {
  return std::find(mTagVector.begin(), mTagVector.end(), Upper(tag)) != mTagVector.end();
}

bool ImageFont::AddTag(const std::u16string& tag) {
  if (HasTag(tag))
    return false;
  mTagVector.push_back(Upper(tag));
  mActiveListValid = false;
  return true;
}

bool ImageFont::RemoveTag(const std::u16string& tag) {
  auto it = std::find(mTagVector.begin(), mTagVector.end(), Upper(tag));
  if (it == mTagVector.end())
    return false;
  mTagVector.erase(it);
  mActiveListValid = false;
  return true;
}

std::u16string ImageFont::GetDefineText(const std::u16string& name) {
  DataElement* value = mFontData->LookupDefine(name);
  return value ? DescParser::ElementToText(value) : std::u16string();
}

void ImageFont::EnsureActiveLayers() {
  if (mActiveListValid)
    return;
  BuildActiveLayers();
  mActiveListValid = true;
}

// Size 12 at scale 2 over a 24-point layer gives 12 * 2 / 24 = 1. A layer size of 0 means the
// layer has no size of its own, so just the scale applies and nothing is divided by zero.
double ImageFont::LayerFactor(const FontLayer& layer) const {
  if (layer.mPointSize != 0)
    return static_cast<double>(mPointSize) * mScale / layer.mPointSize;
  return mScale;
}

char16_t ImageFont::MapChar(char16_t ch) const {
  return ch < 256 ? static_cast<char16_t>(mFontData->mCharMap[ch]) : ch;
}

void ImageFont::BuildActiveLayers() {
  if (!mFontData->mInitialized)
    return;
  mActiveLayerList.clear();
  mAscent = mHeight = mAscentPadding = mLineSpacingOffset = 0;
  bool first = true;
  for (FontLayer& layer : mFontData->mFontLayerList) {
    // Both limits are inclusive, and a maximum of -1 means no upper limit: a layer for 10 to 14
    // takes 14 but not 15.
    if (mPointSize < layer.mMinPointSize)
      continue;
    if (layer.mMaxPointSize != -1 && layer.mMaxPointSize < mPointSize)
      continue;
    bool tagsAgree = true;
    for (const auto& t : layer.mRequiredTags)
      if (std::find(mTagVector.begin(), mTagVector.end(), t) == mTagVector.end())
        tagsAgree = false;
    for (const auto& t : mTagVector)
      if (std::find(layer.mExcludedTags.begin(), layer.mExcludedTags.end(), t) != layer.mExcludedTags.end())
        tagsAgree = false;
    if (!tagsAgree)
      continue;

    ActiveFontLayer& active = mActiveLayerList.emplace_back();
    active.mBaseFontLayer = &layer;
    // A scale other than 1 forces a new picture even when the factor works out as 1, as with size
    // 12, scale 2 and a 24-point layer.
    const bool rescale = mScale != 1 || (layer.mPointSize != 0 && layer.mPointSize != mPointSize);
    const double f = rescale ? LayerFactor(layer) : 1.0;
    if (rescale) {
      // Shelves: a row ends where the next glyph would pass the largest side.
      long long x = 0, rowY = 0, rowHeight = 0, widest = 0;
      bool fits = true;
      for (int p = 0; p < FontLayer::kPages; ++p) {
        if (!layer.mGlyphPages[p])
          continue;
        active.mScaledCharImageRects[p].reset(new Rect[256]);
        for (int i = 0; i < FontLayer::kPageSize; ++i) {
          const Rect& src = layer.mGlyphPages[p][i].mImageRect;
          int w = std::max(0, TruncToInt(f * src.mWidth));
          int h = std::max(0, TruncToInt(f * src.mHeight));
          // With x at 16380, a glyph 10 wide would end at 16390, past 16384, so it opens a new
          // row. The x > 0 test keeps an over-wide glyph at a row's start from closing an empty
          // row; the check below refuses it instead.
          if (x > 0 && x + w > kMaxScaledSide) {
            rowY += rowHeight;
            x = 0;
            rowHeight = 0;
          }
          if (w > kMaxScaledSide || rowY + h > kMaxScaledSide)
            fits = false;
          active.mScaledCharImageRects[p][i] = Rect(ClampToInt(x), ClampToInt(rowY), w, h);
          x += w;
          widest = std::max(widest, x);
          rowHeight = std::max<long long>(rowHeight, h);
        }
      }
      if (!fits) {
        OutputDebugStringA(StrFormat("Font \"%s\": glyphs at point size %d and scale %g do not fit "
                                     "a %lld pixel picture; that layer is not drawn.\n",
                                     mFontData->mSourceFile.c_str(), mPointSize, mScale, kMaxScaledSide)
                               .c_str());
      } else {
        LumoAppBase* app = mFontData->mApp;
        auto* image = app ? new MemoryImage(app) : new MemoryImage();
        // Finished rows are already counted in rowY, so just the last row's height is added: rows
        // of 20 and 30 give a height of 50.
        image->Create(static_cast<int>(widest), static_cast<int>(rowY + rowHeight));
        if (layer.mImage) {
          Graphics g(image);
          for (int p = 0; p < FontLayer::kPages; ++p)
            if (layer.mGlyphPages[p])
              for (int i = 0; i < FontLayer::kPageSize; ++i)
                g.DrawImageStretched(layer.mImage, active.mScaledCharImageRects[p][i],
                                     layer.mGlyphPages[p][i].mImageRect);
        }
        image->Palettize();
        active.mScaledImage = image;
        active.mOwnsImage = true;
      }
    } else {
      // mOwnsImage stays false here, so the destructor leaves the font data's picture alone.
      active.mScaledImage = layer.mImage;
      for (int p = 0; p < FontLayer::kPages; ++p)
        if (layer.mGlyphPages[p]) {
          active.mScaledCharImageRects[p].reset(new Rect[256]);
          for (int i = 0; i < FontLayer::kPageSize; ++i)
            active.mScaledCharImageRects[p][i] = layer.mGlyphPages[p][i].mImageRect;
        }
    }

    mAscent = std::max(mAscent, TruncToInt(f * layer.mAscent));
    mHeight = std::max(mHeight, TruncToInt(f * layer.mDefaultHeight));
    int padding = TruncToInt(f * layer.mAscentPadding);
    // The first matching layer sets these two outright, because the starting 0 would distort them:
    // paddings 3 and 2 give 2, not 0, and offsets -5 and -2 give -2, not 0.
    mAscentPadding = first ? padding : std::min(mAscentPadding, padding);
    mLineSpacingOffset = first ? layer.mLineSpacingOffset : std::max(mLineSpacingOffset, layer.mLineSpacingOffset);
    first = false;
  }
}

// ---------------------------------------------------------------- measuring

int ImageFont::CharWidthKerned(char16_t ch, char16_t prev) {
  EnsureActiveLayers();
  ch = MapChar(ch);
  // A prev of 0 means there is no character before, so it stays out of the map, which could turn
  // it into a real one.
  if (prev)
    prev = MapChar(prev);
  bool any = false;
  int best = 0;
  for (const ActiveFontLayer& active : mActiveLayerList) {
    const FontLayer& layer = *active.mBaseFontLayer;
    int w = 0, g = 0;
    if (const CharData* c = layer.FindCharData(ch)) {
      double f = LayerFactor(layer);
      w = TruncToInt(f * c->mWidth);
      if (prev)
        if (const CharData* p = layer.FindCharData(prev))
          g = TruncToInt(f * (static_cast<double>(layer.mSpacing) + p->GetKerning(ch)));
    }
    // A factor of 0.5, width 9, spacing 1 and kerning -3 give 4 and -1, so 3. A layer lacking the
    // character offers 0.
    int candidate = ClampToInt(static_cast<long long>(w) + g);
    best = any ? std::max(best, candidate) : candidate;
    any = true;
  }
  return best;
}

int ImageFont::CharWidth(char16_t ch) { return CharWidthKerned(ch, 0); }

int ImageFont::StringWidth(const std::u16string& text) {
  long long w = 0;
  char16_t prev = 0;
  for (char16_t ch : text) {
    w += CharWidthKerned(ch, prev);
    prev = ch;
  }
  return ClampToInt(w);
}

// ---------------------------------------------------------------- drawing

void ImageFont::DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                           const Rect& clip) {
  DrawStringMeasured(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringMeasured(Graphics* g, int x, int y, const std::u16string& text,
                                   const Color& color, const Rect&, std::list<Rect>* rects,
                                   int* width) {
  ScopedLock lock(ImageFontLock());
  ImageFontRenderPool& pool = RenderPool();
  // The lists still point at the previous draw's commands, so they are emptied first; the commands
  // themselves are overwritten as they are taken.
  std::fill(std::begin(pool.mHead), std::end(pool.mHead), nullptr);
  std::fill(std::begin(pool.mTail), std::end(pool.mTail), nullptr);
  if (rects)
    rects->clear();
  if (!mFontData->mInitialized || !g) {
    if (width)
      *width = 0;
    return;
  }
  EnsureActiveLayers();
  const bool colorize = g->mColorizeImages;
  g->mColorizeImages = true;

  long long cx = x;
  int used = 0;
  bool full = false;
  for (size_t i = 0; i < text.size() && !full; ++i) {
    const char16_t ch = MapChar(text[i]);
    const char16_t next = i + 1 < text.size() ? MapChar(text[i + 1]) : 0;
    bool moved = false;
    // Each layer places its glyph from the same cx, and pen collects the furthest advance among
    // them. A character found in no layer leaves cx where it was.
    long long pen = cx;
    for (const ActiveFontLayer& active : mActiveLayerList) {
      const FontLayer& layer = *active.mBaseFontLayer;
      const CharData* c = layer.FindCharData(ch);
      if (!c)
        continue;
      // One command goes to each character and layer that has it. When the 4096 are used up, the
      // rest of the text is neither drawn nor counted in the width; with three layers that is
      // after 1365 whole characters.
      if (used >= ImageFontRenderPool::kCommands) {
        full = true;
        break;
      }
      const double f = LayerFactor(layer);
      const int k = next ? c->GetKerning(next) : 0;
      long long gx, gy, w, a;
      if (f == 1) {
        gx = cx + c->mOffsetX + layer.mOffsetX;
        gy = static_cast<long long>(y) + c->mOffsetY + layer.mOffsetY - layer.mAscent;
        w = c->mWidth;
        // Spacing and kerning belong to a pair of characters, so the last one adds neither, just
        // as StringWidth adds neither for the first.
        a = next ? static_cast<long long>(layer.mSpacing) + k : 0;
      } else {
        gx = cx + TruncToInt(f * (static_cast<double>(c->mOffsetX) + layer.mOffsetX));
        // The glyph's top lies above y by the ascent less the offsets. With y 100, ascent 20, a
        // glyph offset of 3 and factor 0.5, that is 100 - TruncToInt(8.5) = 92.
        gy = y - static_cast<long long>(
                     TruncToInt(f * (static_cast<double>(layer.mAscent) - c->mOffsetY - layer.mOffsetY)));
        w = TruncToInt(f * c->mWidth);
        a = next ? TruncToInt(f * (static_cast<double>(layer.mSpacing) + k)) : 0;
      }

      // Each channel scaled and shifted, held to 0..255.
      auto channel = [](int value, int mult, int add) {
        // A multiplier of 255 leaves the value as it is; 200 with multiplier 128 and shift 10
        // gives 100 + 10 = 110. The 64-bit product cannot overflow.
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(value) * mult / 255 + add, 0, 255));
      };
      Color col(channel(color.mRed, layer.mColorMult.mRed, layer.mColorAdd.mRed),
                channel(color.mGreen, layer.mColorMult.mGreen, layer.mColorAdd.mGreen),
                channel(color.mBlue, layer.mColorMult.mBlue, layer.mColorAdd.mBlue),
                channel(color.mAlpha, layer.mColorMult.mAlpha, layer.mColorAdd.mAlpha));
      // An order sum of 0 falls in pass 128. Sums below -128 or above 127 share the end passes,
      // which keeps the index inside the 256 lists.
      int pass = std::clamp(c->mOrder + layer.mBaseOrder + 128, 0, 255);

      const Rect* src = active.GlyphRect(ch);
      ImageFontRenderCommand& cmd = pool.mCommands[used++];
      cmd.mImage = active.mScaledImage;
      cmd.mDestX = ClampToInt(gx);
      cmd.mDestY = ClampToInt(gy);
      cmd.mSrcRect = src ? *src : Rect();
      cmd.mDrawMode = layer.mDrawMode;
      cmd.mColor = col;
      cmd.mNext = nullptr;
      // Appending at the tail keeps commands of one pass in text order, and in layer order within
      // a character, so later glyphs lie over earlier ones.
      if (pool.mTail[pass])
        pool.mTail[pass]->mNext = &cmd;
      else
        pool.mHead[pass] = &cmd;
      pool.mTail[pass] = &cmd;
      if (rects)
        rects->push_back(Rect(cmd.mDestX, cmd.mDestY, cmd.mSrcRect.mWidth, cmd.mSrcRect.mHeight));

      long long candidate = cx + w + a;
      pen = moved ? std::max(pen, candidate) : candidate;
      moved = true;
    }
    if (moved)
      cx = pen;
  }
  if (width)
    *width = ClampToInt(cx - x);

  // Drawing waits until the layout is done, so a low pass of the last character still goes under a
  // high pass of the first.
  const Color saved = g->mColor;
  for (int pass = 0; pass < ImageFontRenderPool::kPasses; ++pass)
    for (ImageFontRenderCommand* cmd = pool.mHead[pass]; cmd; cmd = cmd->mNext) {
      int mode = g->mDrawMode;
      // A mode of -1 keeps the context's own. The old mode comes back after each command, so one
      // layer's mode does not carry over to a following command with -1.
      if (cmd->mDrawMode != -1)
        g->mDrawMode = cmd->mDrawMode;
      g->mColor = cmd->mColor;
      g->DrawImage(cmd->mImage, cmd->mDestX, cmd->mDestY, cmd->mSrcRect);
      g->mDrawMode = mode;
    }
  g->mColor = saved;
  g->mColorizeImages = colorize;
}

} // namespace Lumo
