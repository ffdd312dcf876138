#pragma once
// The resource manager: every image, sound and font of the program by id, read from
// the resource manifest ("properties\resources.xml") into records grouped by name,
// loaded group by group and handed out by id.

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/Common.h"
#include "graphics/Image.h"
#include "graphics/SharedImage.h"

namespace Lumo {

class LumoAppBase;
class DDImage;
class MemoryImage;
class Font;
class SoundManager;
class XMLParser;
struct XMLElement;

// What the manager needs of the application: the 3D switch, the shared-image cache
// (LumoAppBase::AcquireSharedImage), image files (LumoAppBase::LoadImageFile) and the
// sound manager. The application gives the manager one of these (the constructor or
// SetServices); the defaults stand for an application with no display and no sound:
// images and sounds then fail to load with the usual texts, and the 3D switch is the
// installed image owner's.
class ResourceServices {
public:
  virtual ~ResourceServices() = default;
  virtual bool Is3DOn();
  virtual SharedImageHandle AcquireSharedImage(const std::string& file, const std::string& variant,
                                               bool* isNew);
  virtual DDImage* LoadImageFile(const std::string& path, bool commit);
  virtual SoundManager* GetSoundManager() { return nullptr; }
};

struct ResourceManagerException : std::exception {
  explicit ResourceManagerException(std::string text) : mWhat(std::move(text)) {}
  ~ResourceManagerException() override = default;
  const char* what() const noexcept override { return mWhat.c_str(); }

  std::string mWhat;
};

class ResourceManager {
public:
  using AttributeMap = std::map<std::u16string, std::u16string>;

  struct BaseRes {
    enum { TypeImage = 0, TypeSound = 1, TypeFont = 2 };

    virtual ~BaseRes() = default;
    virtual void DeleteResource() {}

    int mType = TypeImage;
    std::string mId;
    std::string mGroup;
    std::string mPath;
    AttributeMap mAttributes;
    bool mFromProgram = false;
  };

  struct ImageRes : BaseRes {
    ImageRes() { mType = TypeImage; }
    void DeleteResource() override;

    SharedImageHandle mImage;
    std::string mAlphaImage;
    std::string mAlphaGridImage;
    std::string mVariant;
    bool mAutoFindAlpha = true;
    bool mPalettize = true;
    bool mA4R4G4B4 = false;
    bool mA8R8G8B8 = false;
    bool mDDSurface = false;
    bool mPurgeBits = false;
    bool mMinimizeSubdivisions = false;
    int mRows = 1;
    int mCols = 1;
    uint32_t mAlphaColor = 0xFFFFFF;
    ImageAnimation mAnimInfo;
  };

  struct SoundRes : BaseRes {
    SoundRes() { mType = TypeSound; }
    void DeleteResource() override;

    int mSoundId = -1;
    double mVolume = -1.0;
    int mPanning = 0;
    // The sound manager the sound went into, so that unloading frees it there.
    SoundManager* mSoundManager = nullptr;
  };

  struct FontRes : BaseRes {
    FontRes() { mType = TypeFont; }
    ~FontRes() override;
    void DeleteResource() override;

    Font* mFont = nullptr;
    MemoryImage* mImage = nullptr;
    std::string mImagePath;
    std::string mTags;
    bool mSysFont = false;
    bool mBold = false;
    bool mItalic = false;
    bool mUnderline = false;
    bool mShadow = false;
    int mSize = 0;
  };

  using ResMap = std::map<std::string, BaseRes*>;
  using ResList = std::list<BaseRes*>;
  using ResGroupMap = std::map<std::string, ResList, StringLessNoCaseCompare>;

  // Largest number of cell rows or columns an image may declare.
  static constexpr int kMaxCells = 65535;

  // services may be null: the manager then works without display and sound.
  explicit ResourceManager(LumoAppBase* app, ResourceServices* services = nullptr);
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;
  virtual ~ResourceManager();

  void SetServices(ResourceServices* services);

  // The manifest.
  bool ParseResourcesFile(const std::string& filename);
  bool Fail(const std::string& text);
  // True after a failure of reading the manifest or of loading; a failed lookup is
  // kept apart (see GetErrorText) so that it never stops a group being loaded.
  bool HadError() const;
  // The first failure of reading or loading since the last clearing; when there was
  // none, the first failed lookup's text.
  std::string GetErrorText() const;

  // Loading.
  virtual void StartLoadResources(const std::string& group);
  virtual bool LoadNextResource();
  virtual bool LoadResources(const std::string& group);
  virtual void ResourceLoaded(BaseRes* res);
  bool IsGroupLoaded(const std::string& group) const;

  // Lookups.
  virtual SharedImageHandle GetImageThrow(const std::string& id);
  virtual int GetSoundThrow(const std::string& id);
  virtual Font* GetFontThrow(const std::string& id);
  Font* GetFont(const std::string& id);

  // Counts; the empty group name counts every record of the kind.
  int GetNumImages(const std::string& group) const;
  int GetNumSounds(const std::string& group) const;
  int GetNumFonts(const std::string& group) const;
  int GetNumResources(const std::string& group) const;

  // Unloading.
  virtual void DeleteResources(const std::string& group);
  virtual void DeleteResourcesInMap(ResMap& map, const std::string& group);

  // The records (read only after the manifest has been read).
  const ResMap& GetImageMap() const { return mImageMap; }
  const ResMap& GetSoundMap() const { return mSoundMap; }
  const ResMap& GetFontMap() const { return mFontMap; }
  const ResGroupMap& GetGroups() const { return mResGroupMap; }

protected:
  virtual bool ParseCommonResource(XMLElement& element, BaseRes* res, ResMap& map);
  virtual bool ParseSoundResource(XMLElement& element);
  virtual bool ParseImageResource(XMLElement& element);
  virtual bool ParseFontResource(XMLElement& element);
  virtual bool ParseSetDefaults(XMLElement& element);
  virtual bool ParseResources();
  bool DoParseResources();

  virtual bool DoLoadImage(ImageRes* res);
  virtual bool DoLoadFont(FontRes* res);
  virtual bool DoLoadSound(SoundRes* res);
  bool LoadAlphaImage(ImageRes* res, DDImage* image);
  bool LoadAlphaGridImage(ImageRes* res, DDImage* image);

  void ClearErrors();
  int CountResources(const ResMap& map, const std::string& group) const;
  // Records a failed lookup and throws it.
  [[noreturn]] void FailLookup(const std::string& text);

  std::set<std::string, StringLessNoCaseCompare> mLoadedGroups;
  ResMap mImageMap;
  ResMap mSoundMap;
  ResMap mFontMap;
  std::unique_ptr<XMLParser> mXMLParser;
  std::string mError;
  bool mHasFailed = false;
  std::string mLookupError;
  bool mHasLookupError = false;
  LumoAppBase* mApp = nullptr;
  ResourceServices* mServices = nullptr;
  std::string mCurResGroup;
  std::string mDefaultPath;
  std::string mDefaultIdPrefix;
  ResGroupMap mResGroupMap;
  ResList* mCurResGroupList = nullptr;
  ResList::iterator mCurResGroupListItr;
  // Stands for a group the manifest does not name: it loads nothing.
  ResList mEmptyGroup;

  // Guards the error state, the loaded parts of the records and the loaded groups:
  // the loading thread loads while the main thread looks up.
  mutable std::recursive_mutex mLock;
};

} // namespace Lumo
