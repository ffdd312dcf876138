#pragma once
// The description of an image font: layers, each with an image and per-character glyph
// records, a character map, a default point size and the descriptor's defines. Built
// once from a font descriptor or from one image and a character-widths file, then
// shared read-only, reference-counted, by every copy of the ImageFont made from it.

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Rect.h"
#include "graphics/DescParser.h"

namespace Lumo {

class FontData;
class LumoAppBase;
class MemoryImage;

// One glyph of one layer.
class CharData {
public:
  CharData() = default;
  CharData(const CharData& other);
  CharData& operator=(const CharData& other);

  // The kerning offset of the pair (this, second); 0 when never set.
  int GetKerning(char16_t second) const;
  void SetKerning(char16_t second, int offset);

  Rect mImageRect;
  int mOffsetX = 0;
  int mOffsetY = 0;
  // Rows of 256 signed offsets, row = second character / 256; made on first use.
  std::vector<std::unique_ptr<int8_t[]>> mKerningRows;
  int mWidth = 0;
  int mOrder = 0;
};

class FontLayer {
public:
  static constexpr int kPages = 256;
  static constexpr int kPageSize = 256;

  explicit FontLayer(FontData* owner = nullptr);
  FontLayer(const FontLayer& other);
  FontLayer& operator=(const FontLayer&) = delete;

  bool HasPage(char16_t ch) const { return mGlyphPages[ch / kPageSize] != nullptr; }
  // The glyph, or null when its page does not exist.
  CharData* FindCharData(char16_t ch) const;
  // The glyph, creating its page.
  CharData* GetCharData(char16_t ch);

  FontData* mFontData;
  std::vector<std::u16string> mRequiredTags; // upper-cased
  std::vector<std::u16string> mExcludedTags; // upper-cased
  std::array<std::unique_ptr<CharData[]>, kPages> mGlyphPages;
  Color mColorMult{255, 255, 255, 255};
  Color mColorAdd{0, 0, 0, 0};
  MemoryImage* mImage = nullptr; // owned by the font data's images
  int mDrawMode = -1;            // -1: the drawing context's
  int mOffsetX = 0;
  int mOffsetY = 0;
  int mSpacing = 0;
  int mMinPointSize = -1;
  int mMaxPointSize = -1;
  int mPointSize = 0;
  int mAscent = 0;
  int mAscentPadding = 0;
  int mDefaultHeight = 0;
  int mLineSpacingOffset = 0;
  int mBaseOrder = 0;
};

using FontLayerList = std::list<FontLayer>;
using FontLayerMap = std::map<std::u16string, FontLayer*>;

class FontData : public DescParser {
public:
  FontData();
  ~FontData() override;

  // Reference counting across threads; the last Release deletes the font data.
  void AddRef();
  void Release();

  // Runs the descriptor; the result lives in mInitialized. False only when already
  // loaded.
  bool Load(const std::string& path, LumoAppBase* app);
  // A one-layer font from an image strip and a character-widths file on disk. The
  // font data keeps its own copy of the image; the caller keeps the original.
  bool LoadFromImage(MemoryImage* image, const std::string& widthsPath);

  bool GetLayer(const DataElement* element, FontLayer*& layer);
  bool HandleCommand(const ListDataElement& params) override;
  // Shows the message when an application is set; always false.
  virtual bool Error(const std::string& message);

  // The full text of the first descriptor error, as it is shown.
  const std::string& GetFirstErrorText() const { return mFirstErrorText; }

  bool mInitialized = false;
  std::atomic<int> mRefCount{0};
  LumoAppBase* mApp = nullptr;
  int mDefaultPointSize = 0;
  std::array<uint16_t, 256> mCharMap{};
  std::map<std::string, MemoryImage*> mImageMap; // owned
  FontLayerList mFontLayerList;
  FontLayerMap mFontLayerMap;
  std::string mSourceFile;
  std::string mFontErrorHeader;

private:
  bool Convert(bool ok);
  MemoryImage* LoadLayerImage(const std::string& path);
  std::string mFirstErrorText;
};

} // namespace Lumo
