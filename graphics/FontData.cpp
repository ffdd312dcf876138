/*
 * Builds the layers, glyph records and character map of an image font, either by running
 * descriptor commands or by reading a widths file beside an image strip. Load sets the error
 * context and runs the file; HandleCommand then receives one command at a time, checks its
 * arguments through small helpers and changes the layer it names. Commands depend on their order:
 * a layer must be created before it is named, and its image set before glyph rectangles, which are
 * checked against that image. The image map owns the pictures, while layers hold plain pointers
 * into it.
 */
#include "graphics/FontData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

// ---------------------------------------------------------------- glyphs

CharData::CharData(const CharData& other) { *this = other; }

// Kerning rows are held by unique pointers, so they are copied in depth; rows missing in the
// source stay missing here and read as 0.
CharData& CharData::operator=(const CharData& other) {
  if (this == &other)
    return *this;
  mImageRect = other.mImageRect;
  mOffsetX = other.mOffsetX;
  mOffsetY = other.mOffsetY;
  mWidth = other.mWidth;
  mOrder = other.mOrder;
  // Old rows must go before the resize, which would otherwise keep them wherever the source has
  // none.
  mKerningRows.clear();
  if (!other.mKerningRows.empty()) {
    mKerningRows.resize(other.mKerningRows.size());
    for (size_t i = 0; i < other.mKerningRows.size(); ++i)
      if (other.mKerningRows[i]) {
        mKerningRows[i].reset(new int8_t[256]);
        std::memcpy(mKerningRows[i].get(), other.mKerningRows[i].get(), 256);
      }
  }
  return *this;
}

// The high byte picks the row and the low byte the column: for second = 321 that is row 1, column
// 65. A missing table or row means no kerning and allocates nothing.
int CharData::GetKerning(char16_t second) const {
  size_t row = second / 256;
  if (row >= mKerningRows.size() || !mKerningRows[row])
    return 0;
  return mKerningRows[row][second % 256];
}

void CharData::SetKerning(char16_t second, int offset) {
  size_t row = second / 256;
  // The table gets all 256 row slots at once, so every 16-bit character has a valid row index
  // (65535 / 256 = 255). The rows themselves are made one by one.
  if (mKerningRows.empty())
    mKerningRows.resize(256);
  if (!mKerningRows[row]) {
    mKerningRows[row].reset(new int8_t[256]);
    // The other 255 pairs of a new row must read as 0, and the array comes uninitialised.
    std::memset(mKerningRows[row].get(), 0, 256);
  }
  // Kept as a signed 8-bit value: 200 becomes -56.
  mKerningRows[row][second % 256] = static_cast<int8_t>(static_cast<uint8_t>(offset & 0xFF));
}

FontLayer::FontLayer(FontData* owner) : mFontData(owner) {}

// Glyph pages are copied in depth, so changing the copy leaves the source layer alone. The image
// and the owning font data are shared as plain pointers, so a copy must not outlive them.
FontLayer::FontLayer(const FontLayer& other)
    : mFontData(other.mFontData), mRequiredTags(other.mRequiredTags),
      mExcludedTags(other.mExcludedTags), mColorMult(other.mColorMult), mColorAdd(other.mColorAdd),
      mImage(other.mImage), mDrawMode(other.mDrawMode), mOffsetX(other.mOffsetX),
      mOffsetY(other.mOffsetY), mSpacing(other.mSpacing), mMinPointSize(other.mMinPointSize),
      mMaxPointSize(other.mMaxPointSize), mPointSize(other.mPointSize), mAscent(other.mAscent),
      mAscentPadding(other.mAscentPadding), mDefaultHeight(other.mDefaultHeight),
      mLineSpacingOffset(other.mLineSpacingOffset), mBaseOrder(other.mBaseOrder) {
  for (int p = 0; p < kPages; ++p)
    if (other.mGlyphPages[p]) {
      mGlyphPages[p].reset(new CharData[kPageSize]);
      for (int i = 0; i < kPageSize; ++i)
        mGlyphPages[p][i] = other.mGlyphPages[p][i];
    }
}

// Never creates a page. A result that is not null only shows that the page exists: the glyph
// itself may still have its default values.
CharData* FontLayer::FindCharData(char16_t ch) const {
  const auto& page = mGlyphPages[ch / kPageSize];
  return page ? &page[ch % kPageSize] : nullptr;
}

// A page is made whole, with 256 default glyphs, and stays in place as long as the layer lives, so
// the returned pointer remains valid while other glyphs are added.
CharData* FontLayer::GetCharData(char16_t ch) {
  auto& page = mGlyphPages[ch / kPageSize];
  if (!page)
    page.reset(new CharData[kPageSize]);
  return &page[ch % kPageSize];
}

// ---------------------------------------------------------------- font data

FontData::FontData() {
  // Every character stands for itself until SETCHARMAP or LoadFromImage changes its entry.
  for (int i = 0; i < 256; ++i)
    mCharMap[i] = static_cast<uint16_t>(i);
}

// Each image is deleted once, through the map, however many layers point to it.
FontData::~FontData() {
  for (auto& [path, image] : mImageMap)
    delete image;
}

// The count starts at 0, so whoever creates the object must call AddRef before a Release can
// delete it.
void FontData::AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }

// The thread that takes the count from 1 to 0 deletes. Acquire and release ordering makes what
// other threads did before their own Release visible to it before the destructor runs.
void FontData::Release() {
  if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

bool FontData::Load(const std::string& path, LumoAppBase* app) {
  if (mInitialized)
    return false;
  // The application, the error header and the source path are set before parsing, because Error
  // and LAYERSETIMAGE use them while commands run.
  mApp = app;
  mCurrentLine.clear();
  mFontErrorHeader = "Font Descriptor Error in " + path + "\r\n";
  mSourceFile = path;
  mInitialized = ParseFile(path);
  return true;
}

namespace {

// Wide text for a message box: units outside one byte show as "?".
std::string ToMessageText(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text)
    out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

int TruncToInt(double v) {
  // Only NaN differs from itself; it becomes 0. The limits below are needed because casting a
  // double outside the int range is undefined.
  if (!(v == v))
    return 0;
  if (v >= INT_MAX)
    return INT_MAX;
  if (v <= INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

} // namespace

// Joins the header, up to 255 characters of the message and, when a command is being run, its line
// number and up to 255 characters of its text. Only the first error is remembered, but each one is
// shown when there is an application.
bool FontData::Error(const std::string& message) {
  std::string text = mFontErrorHeader + message.substr(0, 255);
  if (!mCurrentLine.empty())
    text += " on Line " + StrFormat("%d:\r\n\r\n", GetCurrentLineNum()) +
            ToMessageText(mCurrentLine).substr(0, 255);
  if (mFirstErrorText.empty())
    mFirstErrorText = text;
  if (mApp)
    mApp->ShowFatalErrorNarrow(text);
  return false;
}

// Hands a conversion's success or failure on, so that callers can return it directly, and adds the
// general type message only when the parser has no failure of its own.
bool FontData::Convert(bool ok) {
  if (ok)
    return true;
  // A conversion that failed in the language itself (an unknown define) has its text.
  if (HasFailed())
    return false;
  return Error("Invalid Paramater Type");
}

// A null or list element fails without a message, leaving that to the caller; an unknown name
// reports its own. The layer is null whenever the result is false. Names are upper-cased here and
// when stored, so case does not matter.
bool FontData::GetLayer(const DataElement* element, FontLayer*& layer) {
  layer = nullptr;
  if (!element || element->mIsList)
    return false;
  auto it = mFontLayerMap.find(StringToUpper(static_cast<const SingleDataElement*>(element)->mString));
  if (it == mFontLayerMap.end())
    return Error("Undefined Layer");
  layer = it->second;
  return true;
}

// The caller takes ownership of the new image; LAYERSETIMAGE puts it into the image map.
MemoryImage* FontData::LoadLayerImage(const std::string& path) {
  if (mApp)
    return mApp->LoadImageFile(path, true);
  // Without an application (tools, tests) the pixels go into a plain memory image.
  std::unique_ptr<ImageLib::Image> file(ImageLib::ReadImageFile(path, true));
  if (!file)
    return nullptr;
  auto* image = new MemoryImage();
  image->mFilePath = path;
  image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), true);
  return image;
}

// Compares the upper-cased first element with each command name in turn. The list must hold at
// least that element, and it must be a single value, since it is cast without a test.
bool FontData::HandleCommand(const ListDataElement& params) {
  const DataElementVector& p = params.mElementVector;
  const int n = static_cast<int>(p.size());
  const std::u16string cmd = StringToUpper(static_cast<const SingleDataElement*>(p[0])->mString);

  // The wanted number includes the command word, so 3 means two arguments. This test has to come
  // before any use of p[1] and later elements.
  auto count = [&](int wanted) { return n == wanted || Error("Invalid Number of Parameters"); };
  auto typeError = [&] { return Error("Invalid Paramater Type"); };
  auto getInt = [&](const DataElement* e, int& out) {
    std::u16string text;
    return Convert(ElementToString(e, text) && StringToInt(text, out));
  };
  auto getLayer = [&](const DataElement* e, FontLayer*& layer) {
    return GetLayer(e, layer) || typeError();
  };
  auto singleName = [&](const DataElement* e, std::u16string& name) {
    if (e->mIsList)
      return false;
    name = StringToUpper(static_cast<const SingleDataElement*>(e)->mString);
    return true;
  };
  // Takes ownership of the value. A define of the same name is deleted and replaced, so the last
  // definition wins.
  auto storeDefine = [&](const std::u16string& name, DataElement* value) {
    auto it = mDefineMap.find(name);
    if (it != mDefineMap.end()) {
      delete it->second;
      it->second = value;
    } else {
      mDefineMap[name] = value;
    }
  };
  auto chars = [&](const DataElement* e, std::vector<std::u16string>& out) {
    return Convert(ElementToStringList(e, out));
  };
  // The three-argument per-character commands: a layer, characters and values.
  auto perChar = [&](auto&& getValues, auto&& apply) {
    if (!count(4))
      return false;
    FontLayer* layer;
    if (!getLayer(p[1], layer))
      return false;
    std::vector<std::u16string> list;
    if (!chars(p[2], list))
      return false;
    auto values = getValues(p[3]);
    if (!values)
      return false;
    if (values->size() != list.size())
      return Error("List Size Mismatch");
    // One bad item does not stop the rest. With three items of which the second has two
    // characters, the first and third are still applied, and then the command fails.
    bool bad = false;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].size() != 1 || !apply(layer, list[i][0], (*values)[i]))
        bad = true;
    }
    return !bad || typeError();
  };
  auto intValues = [&](const DataElement* e) {
    auto v = std::make_unique<std::vector<int>>();
    if (!Convert(ElementToIntList(e, *v)))
      v.reset();
    return v;
  };

  if (cmd == u"DEFINE") {
    if (!count(3))
      return false;
    std::u16string name;
    // A literal cannot be a define's name.
    if (!singleName(p[1], name) || IsLiteral(static_cast<const SingleDataElement*>(p[1])->mString))
      return typeError();
    DataElement* value;
    if (p[2]->mIsList) {
      // The names inside a list are replaced now, so redefining one of them later does not change
      // this value.
      auto list = std::make_unique<ListDataElement>();
      if (!ResolveDefines(*static_cast<const ListDataElement*>(p[2]), list.get()))
        return false;
      value = list.release();
    } else if (DataElement* other = LookupDefine(static_cast<const SingleDataElement*>(p[2])->mString)) {
      // A word that names a define gets a copy of its value, since each map entry deletes its own;
      // any other word is stored as it stands.
      value = other->Duplicate();
    } else {
      value = p[2]->Duplicate();
    }
    // Defines that hold themselves grow one level each time; keep them shallow.
    if (NestingDepth(value) > kMaxNesting) {
      delete value;
      return typeError();
    }
    storeDefine(name, value);
    return true;
  }

  // Makes a define with one rectangle per width, laid side by side. The rectangle (10, 20, 0, 16)
  // with widths (5, 7) gives (10, 20, 5, 16) and (15, 20, 7, 16); the third number of the given
  // rectangle is not used.
  if (cmd == u"CREATEHORZSPANRECTLIST") {
    if (!count(4))
      return false;
    std::u16string name;
    std::vector<int> rect, widths;
    if (!singleName(p[1], name))
      return typeError();
    if (!Convert(ElementToIntList(p[2], rect)) || !Convert(ElementToIntList(p[3], widths)))
      return false;
    // Each rectangle counts as five elements, its list and four numbers. At most 52428 widths
    // therefore give 262140 elements and the outer list, within the limit of 262144.
    if (rect.size() != 4 || widths.size() > kMaxElements / 5)
      return typeError();
    auto* list = new ListDataElement;
    // The running left edge is 64 bits wide, because the sum of many widths can exceed an int.
    long long x = rect[0];
    for (int w : widths) {
      auto* r = new ListDataElement;
      for (long long v : {x, static_cast<long long>(rect[1]), static_cast<long long>(w),
                          static_cast<long long>(rect[3])})
        r->mElementVector.push_back(new SingleDataElement(StringToWString(std::to_string(v))));
      list->mElementVector.push_back(r);
      x += w;
    }
    storeDefine(name, list);
    return true;
  }

  if (cmd == u"SETDEFAULTPOINTSIZE")
    return count(2) && getInt(p[1], mDefaultPointSize);

  if (cmd == u"SETCHARMAP") {
    if (!count(3))
      return false;
    std::vector<std::u16string> from, to;
    if (!chars(p[1], from) || !chars(p[2], to))
      return false;
    if (from.size() != to.size())
      return Error("List Size Mismatch");
    bool bad = false;
    // Good pairs take effect even when others are malformed; the failure is reported after the
    // loop. The masks keep both the index and the value within the 256 entries.
    for (size_t i = 0; i < from.size(); ++i) {
      if (from[i].size() != 1 || to[i].size() != 1) {
        bad = true;
        continue;
      }
      mCharMap[from[i][0] & 0xFF] = static_cast<uint16_t>(to[i][0] & 0xFF);
    }
    return !bad || typeError();
  }

  if (cmd == u"CREATELAYER" || cmd == u"CREATELAYERFROM") {
    bool from = cmd == u"CREATELAYERFROM";
    if (!count(from ? 3 : 2))
      return false;
    std::u16string name;
    if (!singleName(p[1], name))
      return typeError();
    FontLayer* source = nullptr;
    if (from && !getLayer(p[2], source))
      return false;
    // The layers live in a std::list, which never moves its elements, so the pointers in the name
    // map stay valid as more layers are added.
    mFontLayerList.push_back(source ? FontLayer(*source) : FontLayer(this));
    if (mFontLayerMap.count(name)) {
      // The new layer is kept (and drawn); the name stays with the earlier one.
      Error("Layer Already Exists");
      return true;
    }
    mFontLayerMap[name] = &mFontLayerList.back();
    return true;
  }

  if (cmd == u"LAYERREQUIRETAGS" || cmd == u"LAYEREXCLUDETAGS") {
    if (!count(3))
      return false;
    FontLayer* layer;
    std::vector<std::u16string> tags;
    if (!getLayer(p[1], layer) || !Convert(ElementToStringList(p[2], tags)))
      return false;
    // Tags are added to those already there, so repeated commands accumulate, and a layer made
    // from another starts with that layer's tags.
    auto& target = cmd == u"LAYERREQUIRETAGS" ? layer->mRequiredTags : layer->mExcludedTags;
    for (const auto& t : tags)
      target.push_back(StringToUpper(t));
    return true;
  }

  if (cmd == u"LAYERPOINTRANGE") {
    FontLayer* layer;
    // The order matters: the count guards the element accesses, and the layer must be found before
    // its fields are bound. If the second number is bad, the first has already been stored.
    return count(4) && getLayer(p[1], layer) && getInt(p[2], layer->mMinPointSize) &&
           getInt(p[3], layer->mMaxPointSize);
  }

  if (cmd == u"LAYERSETIMAGE") {
    if (!count(3))
      return false;
    FontLayer* layer;
    std::u16string file;
    if (!getLayer(p[1], layer) || !Convert(ElementToString(p[2], file)))
      return false;
    // File names are relative to the descriptor's folder. The resolved path is the key, so layers
    // naming the same file share one image, loaded and palettized once.
    std::string path = GetPathFrom(WStringToString(file), GetFileDirectory(mSourceFile));
    auto it = mImageMap.find(path);
    if (it == mImageMap.end()) {
      MemoryImage* image = LoadLayerImage(path);
      if (!image)
        return Error("Failed to Load Image");
      image->Palettize();
      it = mImageMap.emplace(path, image).first;
    }
    layer->mImage = it->second;
    return true;
  }

  if (cmd == u"LAYERSETDRAWMODE") {
    FontLayer* layer;
    int mode = 0;
    if (!count(3) || !getLayer(p[1], layer) || !getInt(p[2], mode))
      return false;
    // The default of -1, which leaves the mode to the drawing context, cannot be chosen with this
    // command.
    if (mode != 0 && mode != 1)
      return typeError();
    layer->mDrawMode = mode;
    return true;
  }

  if (cmd == u"LAYERSETCOLORMULT" || cmd == u"LAYERSETCOLORADD") {
    if (!count(3))
      return false;
    FontLayer* layer;
    std::vector<double> v;
    if (!getLayer(p[1], layer) || !Convert(ElementToDoubleList(p[2], v)))
      return false;
    if (v.size() != 4)
      return typeError();
    // Components are fractions of 255 and are cut rather than rounded: 1.0 gives 255 and 0.5 gives
    // 127.
    Color c(TruncToInt(v[0] * 255), TruncToInt(v[1] * 255), TruncToInt(v[2] * 255),
            TruncToInt(v[3] * 255));
    (cmd == u"LAYERSETCOLORMULT" ? layer->mColorMult : layer->mColorAdd) = c;
    return true;
  }

  // Commands that only store one integer in a layer are listed as name and member pointer; another
  // of that kind needs just a new row.
  struct IntField {
    const char16_t* name;
    int FontLayer::*field;
  };
  static const IntField intFields[] = {
      {u"LAYERSETPOINTSIZE", &FontLayer::mPointSize},
      {u"LAYERSETASCENT", &FontLayer::mAscent},
      {u"LAYERSETASCENTPADDING", &FontLayer::mAscentPadding},
      {u"LAYERSETLINESPACINGOFFSET", &FontLayer::mLineSpacingOffset},
      {u"LAYERSETSPACING", &FontLayer::mSpacing},
      {u"LAYERSETBASEORDER", &FontLayer::mBaseOrder},
  };
  for (const IntField& f : intFields)
    if (cmd == f.name) {
      FontLayer* layer;
      return count(3) && getLayer(p[1], layer) && getInt(p[2], layer->*f.field);
    }

  if (cmd == u"LAYERSETOFFSET") {
    if (!count(3))
      return false;
    FontLayer* layer;
    std::vector<int> v;
    if (!getLayer(p[1], layer) || !Convert(ElementToIntList(p[2], v)))
      return false;
    if (v.size() != 2)
      return typeError();
    layer->mOffsetX = v[0];
    layer->mOffsetY = v[1];
    return true;
  }

  // GetCharData makes the glyph's page when needed, which also lets later kerning pairs find their
  // first character.
  if (cmd == u"LAYERSETCHARWIDTHS")
    return perChar(intValues, [](FontLayer* l, char16_t ch, int w) {
      l->GetCharData(ch)->mWidth = w;
      return true;
    });

  if (cmd == u"LAYERSETCHARORDERS")
    return perChar(intValues, [](FontLayer* l, char16_t ch, int order) {
      l->GetCharData(ch)->mOrder = order;
      return true;
    });

  if (cmd == u"LAYERSETCHAROFFSETS" || cmd == u"LAYERSETIMAGEMAP") {
    bool map = cmd == u"LAYERSETIMAGEMAP";
    if (!count(4))
      return false;
    FontLayer* layer;
    std::vector<std::u16string> list;
    ListDataElement values;
    if (!getLayer(p[1], layer) || !chars(p[2], list) || !Convert(ElementToList(p[3], values)))
      return false;
    if (values.mElementVector.size() != list.size())
      return Error("List Size Mismatch");
    // The rectangles are checked against the image's size, so LAYERSETIMAGE has to come first.
    if (map && !layer->mImage)
      return Error("Layer image not set");
    bool bad = false;
    for (size_t i = 0; i < list.size(); ++i) {
      std::vector<int> v;
      if (list[i].size() != 1 || !values.mElementVector[i]->mIsList ||
          !ElementToIntList(values.mElementVector[i], v) || v.size() != (map ? 4u : 2u)) {
        bad = true;
        continue;
      }
      if (!map) {
        CharData* c = layer->GetCharData(list[i][0]);
        c->mOffsetX = v[0];
        c->mOffsetY = v[1];
        continue;
      }
      // Rectangles must lie inside the image, with no negative size.
      long long x = v[0], y = v[1], w = v[2], h = v[3];
      // The sums are 64-bit and cannot overflow. Unlike a malformed item, a rectangle outside the
      // image ends the command at once; those before it stay stored.
      if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > layer->mImage->mWidth ||
          y + h > layer->mImage->mHeight)
        return Error("Image rectangle out of bounds");
      layer->GetCharData(list[i][0])->mImageRect = Rect(v[0], v[1], v[2], v[3]);
    }
    if (map) {
      // The default height is the lowest glyph bottom over all pages, not just the characters of
      // this command: a height of 20 with a vertical offset of 3 counts as 23. Offsets count only
      // if set before this command.
      int height = 0;
      for (const auto& page : layer->mGlyphPages)
        if (page)
          for (int j = 0; j < FontLayer::kPageSize; ++j)
            height = std::max(height, page[j].mImageRect.mHeight + page[j].mOffsetY);
      layer->mDefaultHeight = height;
    }
    return !bad || typeError();
  }

  if (cmd == u"LAYERSETKERNINGPAIRS") {
    if (!count(4))
      return false;
    FontLayer* layer;
    std::vector<std::u16string> pairs;
    std::vector<int> offsets;
    if (!getLayer(p[1], layer) || !chars(p[2], pairs) || !Convert(ElementToIntList(p[3], offsets)))
      return false;
    if (pairs.size() != offsets.size())
      return Error("List Size Mismatch");
    bool bad = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
      // A pair is exactly two characters: "AV" with -2 is stored with A, in its entry for V.
      if (pairs[i].size() != 2) {
        bad = true;
        continue;
      }
      CharData* first = layer->FindCharData(pairs[i][0]);
      if (!first)
        return true; // no glyph page for the first character: the rest is not stored
      first->SetKerning(pairs[i][1], offsets[i]);
    }
    return !bad || typeError();
  }

  return Error("Unknown Command");
}

// Mapping letters and setting mInitialized come last, so any early false leaves the font data
// uninitialised. The layer is added before the file is read and stays after a failure, so the same
// object cannot be loaded this way again.
bool FontData::LoadFromImage(MemoryImage* image, const std::string& widthsPath) {
  if (mInitialized || !image)
    return false;
  if (mFontLayerMap.count(u""))
    return false;
  mFontLayerList.push_back(FontLayer(this));
  FontLayer* layer = &mFontLayerList.back();
  mFontLayerMap[u""] = layer;

  // The layer draws from a copy of its own, so that fonts duplicated from this one
  // outlive the caller's image.
  auto* copy = new MemoryImage(*image);
  // The image map takes ownership of the copy, so the destructor frees it like a descriptor's
  // images.
  mImageMap[widthsPath] = copy;
  layer->mImage = copy;
  layer->mDefaultHeight = layer->mAscent = image->mHeight;

  std::ifstream in(ResolvePathNoCase(widthsPath), std::ios::binary);
  if (!in)
    return false;
  mSourceFile = widthsPath;

  layer->GetCharData(u' ');
  // The file starts with the width of the space and the ascent. The space needs this place of its
  // own because reading a character below skips white space.
  int spaceWidth = 0, ascent = 0;
  if (!(in >> spaceWidth >> ascent))
    return false;
  layer->GetCharData(u' ')->mWidth = spaceWidth;
  layer->mAscent = ascent;

  // Glyphs stand side by side in the strip, so each starts where the widths before it end: after A
  // 10 and B 12, A covers columns 0 to 9, B 10 to 21, and the next starts at 22.
  long long x = 0;
  unsigned char ch;
  int width;
  while (in >> ch >> width) {
    // A glyph of negative width or past the strip's right edge ends the list.
    if (ch == 0 || width < 0 || x + width > image->mWidth)
      break;
    CharData* c = layer->GetCharData(ch);
    c->mWidth = width;
    c->mImageRect = Rect(static_cast<int>(x), 0, width, image->mHeight);
    x += width;
  }

  // A letter without width borrows the other case: in a strip with capitals only, a is mapped to
  // A. When both or neither have a width, the map is left alone.
  for (char16_t up = u'A'; up <= u'Z'; ++up) {
    char16_t low = static_cast<char16_t>(up + 32);
    int upW = layer->GetCharData(up)->mWidth, lowW = layer->GetCharData(low)->mWidth;
    if (upW == 0 && lowW != 0)
      mCharMap[up] = low;
    else if (lowW == 0 && upW != 0)
      mCharMap[low] = up;
  }
  mInitialized = true;
  return true;
}

} // namespace Lumo
