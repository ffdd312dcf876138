#pragma once
// The font drawn from pictures. Its FontData is shared by all copies; each ImageFont
// adds a point size, a scale and a set of tags, from which it picks the active layers.
// Drawing sorts one command per character and layer into 256 passes by drawing order,
// so that, for instance, every outline of a text lies below every fill.

#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "graphics/Font.h"
#include "graphics/FontData.h"

namespace Lumo {

class Image;
class LumoAppBase;
class MemoryImage;

// A layer prepared for one font: its glyph pictures at the font's size.
class ActiveFontLayer {
public:
  ActiveFontLayer() = default;
  ActiveFontLayer(const ActiveFontLayer& other);
  ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
  ~ActiveFontLayer();

  const Rect* GlyphRect(char16_t ch) const {
    const auto& page = mScaledCharImageRects[ch / 256];
    return page ? &page[ch % 256] : nullptr;
  }

  FontLayer* mBaseFontLayer = nullptr;
  MemoryImage* mScaledImage = nullptr;
  bool mOwnsImage = false;
  std::array<std::unique_ptr<Rect[]>, 256> mScaledCharImageRects;
};

using ActiveFontLayerList = std::list<ActiveFontLayer>;

// The process-wide pool string drawing fills, and the lock that guards it.
struct ImageFontRenderCommand {
  Image* mImage = nullptr;
  int mDestX = 0;
  int mDestY = 0;
  Rect mSrcRect;
  int mDrawMode = -1;
  Color mColor;
  ImageFontRenderCommand* mNext = nullptr;
};

struct ImageFontRenderPool {
  static constexpr int kCommands = 4096;
  static constexpr int kPasses = 256;
  ImageFontRenderCommand mCommands[kCommands];
  ImageFontRenderCommand* mHead[kPasses] = {};
  ImageFontRenderCommand* mTail[kPasses] = {};
};

// Held for the whole of a string draw, which may take the display lock inside it: take
// it before the display lock, never while holding that.
CriticalSection& ImageFontLock();

class ImageFont : public Font {
public:
  ImageFont(const std::string& descriptorPath, LumoAppBase* app);
  ImageFont(MemoryImage* image, const std::string& widthsPath);
  ImageFont(const ImageFont& other);
  ~ImageFont() override;

  int GetAscent() override { return Font::GetAscent(); }
  int GetAscentPadding() override { return Font::GetAscentPadding(); }
  int GetDescent() override { return Font::GetDescent(); }
  int GetHeight() override { return Font::GetHeight(); }
  int GetLineSpacingOffset() override { return Font::GetLineSpacingOffset(); }
  int GetLineSpacing() override { return Font::GetLineSpacing(); }
  int StringWidth(const std::u16string& text) override;
  int CharWidth(char16_t ch) override;
  int CharWidthKerned(char16_t ch, char16_t prev) override;
  void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                  const Rect& clip) override;
  Font* Duplicate() override;

  virtual void BuildActiveLayers();
  // Draws like DrawString; the clip argument is not used (the context's applies). Gives
  // the rectangle of every glyph piece and the pen advance when asked.
  virtual void DrawStringMeasured(Graphics* g, int x, int y, const std::u16string& text,
                                  const Color& color, const Rect& clip, std::list<Rect>* rects,
                                  int* width);
  virtual void SetPointSize(int pointSize);
  virtual int GetPointSize();
  virtual void SetScale(double scale);
  virtual int GetDefaultPointSize();
  virtual bool AddTag(const std::u16string& tag);
  virtual bool RemoveTag(const std::u16string& tag);
  virtual bool HasTag(const std::u16string& tag);
  virtual std::u16string GetDefineText(const std::u16string& name);
  virtual void EnsureActiveLayers();

  FontData* mFontData;
  int mPointSize = 0;
  std::vector<std::u16string> mTagVector; // upper-cased
  bool mActiveListValid = false;
  ActiveFontLayerList mActiveLayerList;
  double mScale = 1.0;

private:
  double LayerFactor(const FontLayer& layer) const;
  char16_t MapChar(char16_t ch) const;
};

} // namespace Lumo
