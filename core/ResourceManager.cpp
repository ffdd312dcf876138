// The resource manifest, the error state, lookups, counts and unloading.
// Loading a record into an image, a sound or a font is in ResourceManagerLoading.cpp.

#include "core/ResourceManager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

#include "core/XMLParser.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

namespace {

// The element kinds the manifest reader tells apart.
bool IsStart(const XMLElement& e) { return e.mType == XMLElement::TYPE_START; }
bool IsEnd(const XMLElement& e) { return e.mType == XMLElement::TYPE_END; }
bool IsText(const XMLElement& e) { return e.mType == XMLElement::TYPE_TEXT; }

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Leading blanks and an optional sign, as the C library's number readers take them.
size_t SkipSign(const std::u16string& s, size_t i, bool& negative) {
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  return i;
}

// A decimal int from position i, saturating as the runtime's reader does; digits
// tells whether any digit was read.
int ReadInt(const std::u16string& s, size_t i, bool* digits = nullptr) {
  bool negative;
  i = SkipSign(s, i, negative);
  // 64 bits leave room to go past the int range before clamping. The guard in the loop stops the
  // growth once v exceeds 2147483648, so v never passes 21474836489 however long the text is.
  // "99999999999" stops at 9999999999 and is clamped to 2147483647.
  int64_t v = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    any = true;
    if (v <= int64_t(INT_MAX) + 1)
      v = v * 10 + (s[i] - u'0');
  }
  if (digits)
    *digits = any;
  if (negative)
    v = -v;
  return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// "%x": an optional "0x", then hexadecimal digits, kept modulo 2^32. False when no
// digit was found (the value then stays as it was).
bool ReadHex(const std::u16string& s, uint32_t& out) {
  // A sign is accepted here too and applied modulo 2^32: "-1" gives 0xFFFFFFFF. The digit loop
  // ends at the first other character, so "12G4" gives 0x12, and "0x" alone counts as no number.
  bool negative;
  size_t i = SkipSign(s, 0, negative);
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X'))
    i += 2;
  uint32_t v = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    char16_t c = s[i];
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      break;
    v = v * 16 + uint32_t(d);
    any = true;
  }
  if (!any)
    return false;
  out = negative ? 0u - v : v;
  return true;
}

// "%lf": false when the text holds no number (the value then stays as it was).
bool ReadDouble(const std::u16string& s, double& out) {
  std::string narrow = WStringToString(s);
  size_t i = 0;
  while (i < narrow.size() && IsBlank(char16_t(narrow[i])))
    ++i;
  // std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over first.
  // A minus sign is left for it to read.
  if (i < narrow.size() && narrow[i] == '+')
    ++i;
  double v = 0;
  auto [end, ec] = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), v);
  if (ec != std::errc() && ec != std::errc::result_out_of_range)
    return false;
  if (end == narrow.data() + i)
    return false;
  out = v;
  return true;
}

// A comma-separated list: the number at the start, then the number after each ",".
std::vector<int> ReadIntList(const std::u16string& s) {
  // The list is never empty, and an item without digits counts as 0: "10,,5" gives 10, 0, 5, and
  // an empty text gives a single 0.
  std::vector<int> list;
  list.push_back(ReadInt(s, 0));
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == u',')
      list.push_back(ReadInt(s, i + 1));
  return list;
}

// Drops at most one separator, so "images" and "images/" both end up as "images".
std::string WithoutTrailingSeparator(std::string s) {
  if (!s.empty() && (s.back() == '\\' || s.back() == '/'))
    s.pop_back();
  return s;
}

// Only a is lowered, so b must be given in lower case. Characters from 128 up are compared
// unchanged, which keeps std::tolower to ASCII values. The final length test refuses a longer text
// such as "loops" against "loop".
bool EqualsNoCase(const std::u16string& a, const char* b) {
  size_t n = 0;
  for (; b[n]; ++n)
    if (n >= a.size() || (a[n] < 128 ? char16_t(std::tolower(char(a[n]))) : a[n]) != char16_t(b[n]))
      return false;
  return n == a.size();
}

} // namespace

bool ResourceServices::Is3DOn() { return GetImageOwner()->Is3DOn(); }

// The default services share nothing: the handle is empty and isNew, when given, is set to false.
SharedImageHandle ResourceServices::AcquireSharedImage(const std::string&, const std::string&,
                                                       bool* isNew) {
  if (isNew)
    *isNew = false;
  return SharedImageHandle();
}

DDImage* ResourceServices::LoadImageFile(const std::string&, bool) { return nullptr; }

namespace {
// Stands in whenever a null services pointer is given, so mServices can be used without a null
// test.
ResourceServices gNoServices;
}

ResourceManager::ResourceManager(LumoAppBase* app, ResourceServices* services)
    : mApp(app), mServices(services ? services : &gNoServices) {}

// The three maps own the records. The group lists hold pointers to the same records and must not
// delete them as well. Each record gives up its loaded resource before it is deleted itself.
ResourceManager::~ResourceManager() {
  for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
    for (auto& [id, res] : *map) {
      res->DeleteResource();
      delete res;
    }
    map->clear();
  }
}

void ResourceManager::SetServices(ResourceServices* services) {
  mServices = services ? services : &gNoServices;
}

// ---------------------------------------------------------------------------------
// Errors

bool ResourceManager::Fail(const std::string& text) {
  std::lock_guard lock(mLock);
  if (mHasFailed)
    return false;
  mHasFailed = true;
  mError = text;
  if (mXMLParser) {
    int line = mXMLParser->GetCurrentLineNum();
    if (line > 0)
      mError += " on Line " + std::to_string(line);
    std::string file = mXMLParser->GetFilename();
    if (!file.empty())
      mError += " in File '" + file + "'";
  }
  return false;
}

// Reports parse and load errors only. A failed lookup is recorded separately and does not stop a
// load.
bool ResourceManager::HadError() const {
  std::lock_guard lock(mLock);
  return mHasFailed;
}

// A parse or load error takes precedence over a lookup error. The text is empty when neither has
// been recorded since the last ClearErrors().
std::string ResourceManager::GetErrorText() const {
  std::lock_guard lock(mLock);
  return mHasFailed ? mError : mLookupError;
}

void ResourceManager::ClearErrors() {
  std::lock_guard lock(mLock);
  mError.clear();
  mHasFailed = false;
  mLookupError.clear();
  mHasLookupError = false;
}

// Records the first lookup error, but every call throws with its own text. It never returns, so
// the Get...Throw methods need no return after it.
void ResourceManager::FailLookup(const std::string& text) {
  {
    std::lock_guard lock(mLock);
    if (!mHasLookupError) {
      mHasLookupError = true;
      mLookupError = text;
    }
  }
  throw ResourceManagerException(text);
}

// ---------------------------------------------------------------------------------
// The manifest

bool ResourceManager::ParseResourcesFile(const std::string& filename) {
  // The parser lives in a member so that Fail can ask it for the line and file. DoParseResources
  // releases it, which is why the failing paths below also end there.
  mXMLParser = std::make_unique<XMLParser>();
  if (!mXMLParser->OpenFile(filename))
    Fail("Resource file not found: " + filename);

  if (!mXMLParser->HasFailed()) {
    XMLElement element;
    for (;;) {
      // Elements before the first start tag are skipped. That tag must be ResourceManifest; with
      // any other, or none, the error is recorded and the final result is false.
      if (!mXMLParser->NextElement(&element)) {
        if (mXMLParser->HasFailed())
          Fail(WStringToString(mXMLParser->GetErrorText()));
        break;
      }
      if (IsStart(element)) {
        if (element.mValue == u"ResourceManifest")
          return DoParseResources();
        break;
      }
    }
  }
  Fail("Expecting ResourceManifest tag");
  return DoParseResources();
}

// Reads the Resources sections one by one and hands the content of each to ParseResources. End
// tags at this level are passed over.
bool ResourceManager::DoParseResources() {
  while (!mXMLParser->HasFailed()) {
    XMLElement element;
    if (!mXMLParser->NextElement(&element))
      break;
    if (IsStart(element)) {
      if (element.mValue != u"Resources") {
        Fail("Invalid Section '" + WStringToString(element.mValue) + "'");
        break;
      }
      auto id = element.mAttributes.find(u"id");
      mCurResGroup = id != element.mAttributes.end() ? WStringToString(id->second) : "";
      if (mCurResGroup.empty()) {
        Fail("No id specified.");
        break;
      }
      // Two sections with the same id share one list, so the second adds to the first.
      mCurResGroupList = &mResGroupMap[mCurResGroup];
      if (!ParseResources())
        break;
    } else if (IsText(element)) {
      Fail("Element Not Expected '" + WStringToString(element.mValue) + "'");
      break;
    }
  }
  // Must come before the parser is released, because Fail reads the line and file from it. If a
  // more precise error is already recorded, this call changes nothing.
  if (mXMLParser->HasFailed())
    Fail(WStringToString(mXMLParser->GetErrorText()));
  mXMLParser.reset();
  mCurResGroupList = nullptr;
  // Asks for the recorded error rather than a local result, so one found by ParseResourcesFile
  // before this call also makes the parse fail.
  return !HadError();
}

// Reads the children of one Resources section up to its end tag. False means that an error is
// recorded or that the parser has no more elements; DoParseResources stops in either case.
bool ResourceManager::ParseResources() {
  for (;;) {
    XMLElement element;
    if (!mXMLParser->NextElement(&element))
      return false;
    if (IsStart(element)) {
      bool ok;
      if (element.mValue == u"Image")
        ok = ParseImageResource(element);
      else if (element.mValue == u"Sound")
        ok = ParseSoundResource(element);
      else if (element.mValue == u"Font")
        ok = ParseFontResource(element);
      else if (element.mValue == u"SetDefaults")
        ok = ParseSetDefaults(element);
      else
        return Fail("Invalid Section '" + WStringToString(element.mValue) + "'");
      if (!ok)
        return false;
      // Every child must be closed at once, with no text or nested element inside. Because its end
      // tag is consumed here, an end tag met at the top of the loop can only be the one that
      // closes the section.
      XMLElement end;
      if (!mXMLParser->NextElement(&end))
        return false;
      if (!IsEnd(end))
        return Fail("Unexpected element found.");
    } else if (IsText(element)) {
      return Fail("Element Not Expected '" + WStringToString(element.mValue) + "'");
    } else if (IsEnd(element)) {
      return true;
    }
  }
}

// Fills in what all resource kinds share and registers the record. On false the record is in
// neither the map nor the group list, so the caller must delete it. On true the map owns it, and
// the caller must not delete it even if a later attribute is bad.
bool ResourceManager::ParseCommonResource(XMLElement& element, BaseRes* res, ResMap& map) {
  const auto& attrs = element.mAttributes;
  auto pathItr = attrs.find(u"path");
  std::string path = pathItr != attrs.end() ? WStringToString(pathItr->second) : "";
  if (path.empty())
    return Fail("No path specified.");

  res->mAttributes = attrs;
  res->mFromProgram = false;
  // A path starting with "!" is a marker, not a file, so the default path is not put in front of
  // it. "!program" marks a record that LoadNextResource skips.
  if (path[0] == '!') {
    res->mPath = path;
    res->mFromProgram = path == "!program";
  } else {
    res->mPath = mDefaultPath + path;
  }

  // The prefix applies to given and derived ids alike: with the prefix "IMAGE_", id "LOGO" becomes
  // "IMAGE_LOGO".
  auto idItr = attrs.find(u"id");
  std::string id = mDefaultIdPrefix + (idItr != attrs.end() ? WStringToString(idItr->second)
                                                            : GetFileNameWithoutExtension(res->mPath));
  res->mGroup = mCurResGroup;
  res->mId = id;

  // emplace leaves an existing entry in place, so a second use of an id is refused, even from
  // another group. Each kind has its own map, so an image and a sound may share an id.
  if (!map.emplace(id, res).second)
    return Fail("Resource already defined.");
  mCurResGroupList->push_back(res);
  return true;
}

bool ResourceManager::ParseSoundResource(XMLElement& element) {
  auto* res = new SoundRes;
  if (!ParseCommonResource(element, res, mSoundMap)) {
    delete res;
    return false;
  }
  const auto& attrs = element.mAttributes;
  // An unreadable volume leaves the record's initial value, whereas an unreadable pan becomes 0.
  if (auto v = attrs.find(u"volume"); v != attrs.end())
    ReadDouble(v->second, res->mVolume);
  if (auto p = attrs.find(u"pan"); p != attrs.end())
    res->mPanning = ReadInt(p->second, 0);
  return true;
}

bool ResourceManager::ParseImageResource(XMLElement& element) {
  auto* res = new ImageRes;
  // Deleting is right only here. After this succeeds the map owns the record, so the later
  // failures return without deleting it.
  if (!ParseCommonResource(element, res, mImageMap)) {
    delete res;
    return false;
  }
  const auto& attrs = element.mAttributes;
  auto has = [&](const char16_t* name) { return attrs.find(name) != attrs.end(); };
  auto value = [&](const char16_t* name) -> const std::u16string* {
    auto itr = attrs.find(name);
    return itr != attrs.end() ? &itr->second : nullptr;
  };

  // These flags go by the presence of the attribute; its value is not looked at, so nopal="0" also
  // turns palettizing off.
  res->mPalettize = !has(u"nopal");
  res->mA4R4G4B4 = has(u"a4r4g4b4");
  res->mA8R8G8B8 = has(u"a8r8g8b8");
  res->mMinimizeSubdivisions = has(u"minsubdivide");
  res->mDDSurface = has(u"ddsurface");
  res->mAutoFindAlpha = !has(u"noalpha");
  // "nobits" applies in both modes, "nobits3d" only with 3D on and "nobits2d" only with 3D off.
  // The choice is made once, while the manifest is parsed.
  bool is3D = mServices->Is3DOn();
  res->mPurgeBits = has(u"nobits") || (has(u"nobits3d") && is3D) || (has(u"nobits2d") && !is3D);

  if (auto v = value(u"alphaimage"))
    res->mAlphaImage = mDefaultPath + WStringToString(*v);
  if (auto v = value(u"alphagrid"))
    res->mAlphaGridImage = mDefaultPath + WStringToString(*v);
  if (auto v = value(u"alphacolor"))
    ReadHex(*v, res->mAlphaColor);
  if (auto v = value(u"variant"))
    res->mVariant = WStringToString(*v);
  // Text without digits reads as 0, so the check below refuses it just like an explicit 0.
  if (auto v = value(u"rows"))
    res->mRows = ReadInt(*v, 0);
  if (auto v = value(u"cols"))
    res->mCols = ReadInt(*v, 0);
  // A grid without cells would divide by zero wherever a cell is measured.
  if (res->mRows < 1 || res->mCols < 1 || res->mRows > kMaxCells || res->mCols > kMaxCells)
    return Fail("Invalid rows or cols.");

  int animType = ImageAnimation::TYPE_NONE;
  if (auto v = value(u"anim")) {
    if (EqualsNoCase(*v, "none"))
      animType = ImageAnimation::TYPE_NONE;
    else if (EqualsNoCase(*v, "once"))
      animType = ImageAnimation::TYPE_ONCE;
    else if (EqualsNoCase(*v, "pingpong"))
      animType = ImageAnimation::TYPE_PINGPONG;
    else if (EqualsNoCase(*v, "loop"))
      animType = ImageAnimation::TYPE_LOOP;
    else
      return Fail("Invalid animation type.");
  }
  res->mAnimInfo.mType = animType;
  if (animType != ImageAnimation::TYPE_NONE) {
    // Reached only for an animated image; without an animation type the delay and frame map
    // attributes are ignored.
    int beginDelay = 0;
    int endDelay = 0;
    if (auto v = value(u"framedelay"))
      res->mAnimInfo.mFrameDelay = ReadInt(*v, 0);
    if (auto v = value(u"begindelay"))
      beginDelay = ReadInt(*v, 0);
    if (auto v = value(u"enddelay"))
      endDelay = ReadInt(*v, 0);
    if (auto v = value(u"perframedelay"))
      res->mAnimInfo.mPerFrameDelay = ReadIntList(*v);
    if (auto v = value(u"framemap")) {
      // Cells are numbered from 0 across the whole grid: with 2 rows and 3 columns, entries 0 to 5
      // are accepted and 6 is refused.
      res->mAnimInfo.mFrameMap = ReadIntList(*v);
      // Every entry names a cell; one outside the grid would be read outside the image.
      int64_t cells = int64_t(res->mRows) * res->mCols;
      for (int cell : res->mAnimInfo.mFrameMap)
        if (cell < 0 || cell >= cells)
          return Fail("Invalid frame map entry.");
    }
    // Runs last, because the type, delays and frame map it works on must be in place by then.
    res->mAnimInfo.Compute(std::max(res->mRows, res->mCols), beginDelay, endDelay);
  }
  return true;
}

bool ResourceManager::ParseFontResource(XMLElement& element) {
  auto* res = new FontRes;
  if (!ParseCommonResource(element, res, mFontMap)) {
    delete res;
    return false;
  }
  const auto& attrs = element.mAttributes;
  auto has = [&](const char16_t* name) { return attrs.find(name) != attrs.end(); };
  if (auto v = attrs.find(u"image"); v != attrs.end())
    res->mImagePath = WStringToString(v->second);
  if (auto v = attrs.find(u"tags"); v != attrs.end())
    res->mTags = WStringToString(v->second);

  // ParseCommonResource leaves paths starting with "!" unprefixed, so the marker is still at the
  // front here. "!sys:Name" leaves "Name" as the path and makes the size attribute compulsory.
  if (res->mPath.compare(0, 5, "!sys:") == 0) {
    res->mSysFont = true;
    res->mPath = res->mPath.substr(5);
    auto size = attrs.find(u"size");
    if (size != attrs.end())
      res->mSize = ReadInt(size->second, 0);
    // A size that is missing, not a number (read as 0) or negative is refused.
    if (size == attrs.end() || res->mSize < 1)
      return Fail("SysFont needs point size");
    res->mBold = has(u"bold");
    res->mItalic = has(u"italic");
    res->mShadow = has(u"shadow");
    res->mUnderline = has(u"underline");
  }
  return true;
}

// The defaults apply to the resources read after this element. They are members that the end of a
// section does not reset, so they carry over into later sections until replaced.
bool ResourceManager::ParseSetDefaults(XMLElement& element) {
  const auto& attrs = element.mAttributes;
  // Removing one separator and adding "/" gives the same result for "images" and "images/". A new
  // path replaces the old default instead of being appended to it.
  if (auto v = attrs.find(u"path"); v != attrs.end())
    mDefaultPath = WithoutTrailingSeparator(WStringToString(v->second)) + "/";
  if (auto v = attrs.find(u"idprefix"); v != attrs.end())
    mDefaultIdPrefix = WithoutTrailingSeparator(WStringToString(v->second));
  return true;
}

// ---------------------------------------------------------------------------------
// Loading

void ResourceManager::StartLoadResources(const std::string& group) {
  // Called before the lock below is taken, because ClearErrors locks mLock itself.
  ClearErrors();
  std::lock_guard lock(mLock);
  mCurResGroup = group;
  auto itr = mResGroupMap.find(group);
  // An unknown group gets the empty list, so the iterator is valid and LoadNextResource simply
  // finds nothing to do.
  mCurResGroupList = itr != mResGroupMap.end() ? &itr->second : &mEmptyGroup;
  mCurResGroupListItr = mCurResGroupList->begin();
}

bool ResourceManager::LoadNextResource() {
  // Needs StartLoadResources first, which sets the list and the position. Each call loads at most
  // one resource, so a caller can do other work between calls. False can mean finished or failed;
  // HadError() tells which.
  if (HadError() || !mCurResGroupList)
    return false;
  while (mCurResGroupListItr != mCurResGroupList->end()) {
    // The position moves on before the load, so the next call continues with the following record.
    BaseRes* res = *mCurResGroupListItr++;
    if (res->mFromProgram)
      continue;
    switch (res->mType) {
    case BaseRes::TypeImage: {
      auto* image = static_cast<ImageRes*>(res);
      bool loaded;
      {
        // The lock covers only the look at the handle and is released before DoLoadImage starts.
        std::lock_guard lock(mLock);
        loaded = image->mImage.GetImage() != nullptr;
      }
      if (!loaded)
        return DoLoadImage(image);
      break;
    }
    case BaseRes::TypeSound: {
      auto* sound = static_cast<SoundRes*>(res);
      // -1 marks a sound that is not loaded; GetSoundThrow relies on the same value.
      if (sound->mSoundId == -1)
        return DoLoadSound(sound);
      break;
    }
    case BaseRes::TypeFont: {
      auto* font = static_cast<FontRes*>(res);
      if (font->mFont == nullptr)
        return DoLoadFont(font);
      break;
    }
    }
  }
  return false;
}

bool ResourceManager::LoadResources(const std::string& group) {
  ClearErrors();
  StartLoadResources(group);
  // The loop ends both when the list is done and on an error, hence the test after it. The group
  // is marked as loaded only when no error was recorded.
  while (LoadNextResource()) {
  }
  if (HadError())
    return false;
  std::lock_guard lock(mLock);
  mLoadedGroups.insert(group);
  return true;
}

void ResourceManager::ResourceLoaded(BaseRes*) {}

bool ResourceManager::IsGroupLoaded(const std::string& group) const {
  std::lock_guard lock(mLock);
  return mLoadedGroups.count(group) != 0;
}

// ---------------------------------------------------------------------------------
// Lookups

SharedImageHandle ResourceManager::GetImageThrow(const std::string& id) {
  {
    // The block ends the lock before FailLookup, which takes mLock itself. A known id whose image
    // is not loaded is reported just like an unknown one.
    std::lock_guard lock(mLock);
    auto itr = mImageMap.find(id);
    if (itr != mImageMap.end()) {
      auto* res = static_cast<ImageRes*>(itr->second);
      if (res->mImage.GetImage() != nullptr)
        return res->mImage;
    }
  }
  FailLookup(StrFormat("Image resource not found: %s", id.c_str()));
}

int ResourceManager::GetSoundThrow(const std::string& id) {
  {
    std::lock_guard lock(mLock);
    auto itr = mSoundMap.find(id);
    if (itr != mSoundMap.end()) {
      auto* res = static_cast<SoundRes*>(itr->second);
      if (res->mSoundId != -1)
        return res->mSoundId;
    }
  }
  FailLookup(StrFormat("Sound resource not found: %s", id.c_str()));
}

Font* ResourceManager::GetFontThrow(const std::string& id) {
  // GetFont has released the lock by the time FailLookup needs it.
  if (Font* font = GetFont(id))
    return font;
  FailLookup(StrFormat("Font resource not found: %s", id.c_str()));
}

// Null covers both an unknown id and a font that is not loaded.
Font* ResourceManager::GetFont(const std::string& id) {
  std::lock_guard lock(mLock);
  auto itr = mFontMap.find(id);
  return itr != mFontMap.end() ? static_cast<FontRes*>(itr->second)->mFont : nullptr;
}

// ---------------------------------------------------------------------------------
// Counts

int ResourceManager::CountResources(const ResMap& map, const std::string& group) const {
  // An empty group counts the whole map, program records included. A named group leaves those out,
  // so its count matches the records LoadNextResource considers.
  if (group.empty())
    return int(map.size());
  int count = 0;
  for (const auto& [id, res] : map)
    if (res->mGroup == group && !res->mFromProgram)
      ++count;
  return count;
}

int ResourceManager::GetNumImages(const std::string& group) const {
  return CountResources(mImageMap, group);
}

int ResourceManager::GetNumSounds(const std::string& group) const {
  return CountResources(mSoundMap, group);
}

int ResourceManager::GetNumFonts(const std::string& group) const {
  return CountResources(mFontMap, group);
}

int ResourceManager::GetNumResources(const std::string& group) const {
  return GetNumImages(group) + GetNumSounds(group) + GetNumFonts(group);
}

// ---------------------------------------------------------------------------------
// Unloading

void ResourceManager::DeleteResources(const std::string& group) {
  // Each of these calls takes and releases the lock itself, so the guard for mLoadedGroups starts
  // only after them.
  DeleteResourcesInMap(mImageMap, group);
  DeleteResourcesInMap(mSoundMap, group);
  DeleteResourcesInMap(mFontMap, group);
  std::lock_guard lock(mLock);
  mLoadedGroups.erase(group);
}

// Releases what the records have loaded but keeps the records in the map, so their ids stay known
// without parsing the manifest again. An empty group name selects every record.
void ResourceManager::DeleteResourcesInMap(ResMap& map, const std::string& group) {
  std::lock_guard lock(mLock);
  for (auto& [id, res] : map)
    if (group.empty() || res->mGroup == group)
      res->DeleteResource();
}

} // namespace Lumo
