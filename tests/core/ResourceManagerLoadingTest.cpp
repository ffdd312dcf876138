// Loading groups into images, sounds and fonts; lookups, their errors, and unloading.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/ResourceManager.h"
#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "graphics/ImageFont.h"
#include "graphics/ImageLib.h"
#include "graphics/SharedImage.h"
#include "graphics/SysFont.h"
#include "sound/SoundManager.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// The silent sound manager, failing the files named "bad..." and able to run out of ids.
class FakeSoundManager : public NullSoundManager {
public:
  // The name is checked before the base class is called, so a refused file records nothing under
  // the id.
  bool LoadSoundInto(int id, const std::string& filename) override {
    if (filename.find("bad") != std::string::npos)
      return false;
    return NullSoundManager::LoadSoundInto(id, filename);
  }
  int GetFreeSoundId() override { return mFull ? -1 : NullSoundManager::GetFreeSoundId(); }
  // The id must be one that a sound lookup returned, as it indexes the base class's arrays
  // directly; the same goes for the two functions below.
  const std::string& NameOf(int id) const { return mNames[size_t(id)]; }
  double BaseVolume(int id) const { return mBaseVolumes[size_t(id)]; }
  int BasePan(int id) const { return mBasePans[size_t(id)]; }
  bool mFull = false;
};

// The application's shared-image cache, without a display.
class TestServices : public ResourceServices {
public:
  // Deletes the images whatever their counts, so the resource manager and its handles must be gone
  // first. The fixture sees to that by resetting mManager in TearDown.
  ~TestServices() override { ReleaseUnused(true); }
  SharedImageHandle AcquireSharedImage(const std::string& file, const std::string& variant,
                                       bool* isNew) override {
    // Both halves of the key are upper-cased, so images/a.png and IMAGES/A.PNG meet in one entry,
    // while another variant gets its own. An entry that exists is left as it is, so its file is
    // not read again.
    auto [itr, inserted] = mImages.try_emplace({StringToUpper(file), StringToUpper(variant)});
    SharedImageHandle handle;
    // The handle refers to the map entry itself, so the entry has to stay for as long as the
    // handle does; ReleaseUnused goes by the count for this reason.
    handle = &itr->second;
    if (isNew)
      *isNew = inserted;
    // A name starting with '!' gets an empty image and no file is read. When loading fails the
    // entry stays in the map with a null image, and asking again does not retry until
    // ReleaseUnused has dropped it.
    if (inserted)
      itr->second.mImage = file[0] == '!' ? new DDImage(nullptr) : LoadImageFile(file, false);
    return handle;
  }
  DDImage* LoadImageFile(const std::string& path, bool commit) override {
    // Null when the file can't be read, which is passed on to the caller. The raw image is freed
    // on return, while the new DDImage belongs to the caller, here usually the cache.
    std::unique_ptr<ImageLib::Image> file(ImageLib::ReadImageFile(path, true));
    if (!file)
      return nullptr;
    auto* image = new DDImage(nullptr);
    image->mFilePath = path;
    image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
    return image;
  }
  SoundManager* GetSoundManager() override { return &mSounds; }
  void ReleaseUnused(bool all = false) {
    for (auto itr = mImages.begin(); itr != mImages.end();) {
      // With all set the count is ignored. Erasing returns the next entry, so the iterator only
      // moves on by itself in the other branch.
      if (all || itr->second.mRefCount.load() == 0) {
        delete itr->second.mImage;
        itr = mImages.erase(itr);
      } else {
        ++itr;
      }
    }
  }

  SharedImageMap mImages;
  FakeSoundManager mSounds;
};

// Pixels are 0xAARRGGBB, row by row from the top, and there must be no more than width * height of
// them. The function returns void because ASSERT_TRUE needs that; a failure leaves only this
// helper, not the test.
void WriteImage(const std::filesystem::path& path, int width, int height,
                const std::vector<uint32_t>& pixels) {
  std::filesystem::create_directories(path.parent_path());
  ImageLib::Image image;
  image.mWidth = width;
  image.mHeight = height;
  image.mBits = new uint32_t[size_t(width) * size_t(height)];
  std::copy(pixels.begin(), pixels.end(), image.mBits);
  ASSERT_TRUE(ImageLib::SavePNG(path.string(), &image)) << path;
}

// A folder that is the working directory while the test runs, with a manifest.
class Loading : public ::testing::Test {
protected:
  // The manifests use relative paths, so the working directory has to change before anything is
  // parsed. a.png has four different opaque colours, to tell its pixels apart; b.png is plain
  // blue.
  void SetUp() override {
    mOldDir = std::filesystem::current_path();
    std::filesystem::current_path(mDir.Path());
    WriteImage(mDir.Path() / "images/a.png", 2, 2,
               {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    WriteImage(mDir.Path() / "images/b.png", 4, 2, std::vector<uint32_t>(8, 0xFF0000FF));
  }
  // The manager goes first, while mServices, whose images and sounds it uses, is still alive.
  void TearDown() override {
    mManager.reset();
    std::filesystem::current_path(mOldDir);
  }
  // Replaces the manager on each call, so a test can parse several manifests without loaded groups
  // or errors carrying over. The image cache in mServices is kept between them.
  bool Parse(const std::string& groups) {
    mDir.Write("properties/resources.xml", "<ResourceManifest>\n" + groups + "</ResourceManifest>\n");
    mManager = std::make_unique<ResourceManager>(nullptr, &mServices);
    bool ok = mManager->ParseResourcesFile("properties\\resources.xml");
    EXPECT_TRUE(ok) << mManager->GetErrorText();
    return ok;
  }
  // Throws when the id is unknown or not loaded, which fails a test that did not expect it.
  DDImage* ImageOf(const std::string& id) { return mManager->GetImageThrow(id).GetDDImage(); }

  LumoTest::TempDir mDir;
  std::filesystem::path mOldDir;
  TestServices mServices;
  std::unique_ptr<ResourceManager> mManager;
};

TEST_F(Loading, AGroupLoadsStepByStepAndCountsItsSteps) {
  ASSERT_TRUE(Parse(R"(<Resources id="Game">
  <SetDefaults path="images" idprefix="IMAGE_"/>
  <Image path="a.png" rows="2" a8r8g8b8 minsubdivide anim="loop" framedelay="5"/>
  <Image id="CURSOR" path="!program"/>
  <Image path="b.png" cols="2" nopal />
  <SetDefaults path="sounds" idprefix="SOUND_"/>
  <Sound path="click" volume="0.25" pan="-200"/>
  <Sound path="boom"/>
</Resources>
)"));
  // Five records but four resources: the image with the path !program is not counted and takes no
  // loading step.
  EXPECT_EQ(mManager->GetNumResources("Game"), 4);

  mManager->StartLoadResources("GAME"); // loading finds groups in any case
  int steps = 0;
  while (mManager->LoadNextResource())
    ++steps;
  EXPECT_EQ(steps, 4);
  EXPECT_FALSE(mManager->HadError()) << mManager->GetErrorText();
  EXPECT_FALSE(mManager->LoadNextResource());

  DDImage* a = ImageOf("IMAGE_a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetWidth(), 2);
  EXPECT_EQ(a->mNumRows, 2);
  EXPECT_EQ(a->mNumCols, 1);
  // The two attributes without values each set one bit, and nothing else is set.
  EXPECT_EQ(a->mD3DFlags, uint32_t(MemoryImage::TEXTUREFLAG_A8R8G8B8 |
                                   MemoryImage::TEXTUREFLAG_MINSUBDIVIDE));
  ASSERT_NE(a->mAnimInfo, nullptr);
  EXPECT_EQ(a->mAnimInfo->mType, ImageAnimation::TYPE_LOOP);
  EXPECT_EQ(a->mAnimInfo->mNumFrames, 2);
  // Two rows of one column make two frames, at a delay of 5 each.
  EXPECT_EQ(a->mAnimInfo->mTotalAnimTime, 10);
  EXPECT_EQ(a->GetBits()[3], 0xFFA0B0C0u);
  DDImage* b = ImageOf("IMAGE_b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mNumCols, 2);
  EXPECT_EQ(b->mAnimInfo, nullptr);

  int click = mManager->GetSoundThrow("SOUND_click");
  // The default path and the file name are joined with a slash, and the id is made from the prefix
  // and the path as written.
  EXPECT_EQ(mServices.mSounds.NameOf(click), "sounds/click");
  EXPECT_DOUBLE_EQ(mServices.mSounds.BaseVolume(click), 0.25);
  EXPECT_EQ(mServices.mSounds.BasePan(click), -200);
  EXPECT_NE(mManager->GetSoundThrow("SOUND_boom"), click);

  // The program-supplied image is never loaded.
  EXPECT_THROW(mManager->GetImageThrow("IMAGE_CURSOR"), ResourceManagerException);
}

TEST_F(Loading, LoadingAgainOrAnUnknownGroupLoadsNothing) {
  ASSERT_TRUE(Parse(R"(<Resources id="Game"><Image path="images/a.png"/></Resources>)"));
  EXPECT_TRUE(mManager->LoadResources("Game"));
  EXPECT_TRUE(mManager->IsGroupLoaded("game"));
  // Starting on a loaded group is allowed and leaves no step to do.
  mManager->StartLoadResources("Game");
  EXPECT_FALSE(mManager->LoadNextResource());

  // A group that isn't in the manifest has nothing that could fail, so loading it succeeds and
  // marks it as loaded.
  EXPECT_TRUE(mManager->LoadResources("Nowhere"));
  EXPECT_TRUE(mManager->IsGroupLoaded("NOWHERE"));
  EXPECT_FALSE(mManager->HadError());
}

TEST_F(Loading, TwoRecordsOfOneImageShareItAndAddTheirTextureFlags) {
  ASSERT_TRUE(Parse(R"(<Resources id="G">
  <Image id="ONE" path="images/a.png" a4r4g4b4 />
  <Image id="TWO" path="IMAGES/A.PNG" a8r8g8b8 rows="2"/>
  <Image id="RED" path="images/a.png" variant="red"/>
</Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("G")) << mManager->GetErrorText();
  // The paths differ only in case, so both records hold one image. Flags are added up, and the
  // rows given by TWO also show through ONE. The variant keeps RED apart.
  EXPECT_EQ(ImageOf("ONE"), ImageOf("TWO"));
  EXPECT_NE(ImageOf("ONE"), ImageOf("RED"));
  EXPECT_EQ(ImageOf("ONE")->mD3DFlags, uint32_t(MemoryImage::TEXTUREFLAG_A4R4G4B4 |
                                               MemoryImage::TEXTUREFLAG_A8R8G8B8));
  EXPECT_EQ(ImageOf("ONE")->mNumRows, 2);
}

TEST_F(Loading, ImageFlagsReachTheImage) {
  // The first pixel has alpha 0x80, which is enough to make the image count as translucent.
  WriteImage(mDir.Path() / "images/half.png", 2, 1, {0x80FFFFFF, 0xFF000000});
  // Each use of a.png has a variant of its own. Without it the records would share one image, and
  // their flags would add up on it.
  ASSERT_TRUE(Parse(R"(<Resources id="G">
  <SetDefaults path="images"/>
  <Image id="PAL" path="a.png" variant="1" />
  <Image id="NOPAL" path="a.png" variant="2" nopal />
  <Image id="SURFACE" path="a.png" variant="3" nopal ddsurface />
  <Image id="TRANSLUCENT" path="half.png" nopal ddsurface />
  <Image id="NOBITS" path="a.png" variant="4" nopal nobits />
</Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("G")) << mManager->GetErrorText();
  // The colour table is made unless the record says nopal.
  EXPECT_NE(ImageOf("PAL")->mColorTable, nullptr);
  EXPECT_EQ(ImageOf("NOPAL")->mColorTable, nullptr);
  EXPECT_FALSE(ImageOf("NOPAL")->mPurgeBits);
  // Only an image without translucent pixels is kept in a surface, without its bits.
  EXPECT_TRUE(ImageOf("SURFACE")->mWantDDSurface);
  EXPECT_TRUE(ImageOf("SURFACE")->mPurgeBits);
  EXPECT_FALSE(ImageOf("TRANSLUCENT")->mWantDDSurface);
  EXPECT_FALSE(ImageOf("TRANSLUCENT")->mPurgeBits);
  EXPECT_TRUE(ImageOf("NOBITS")->mPurgeBits);
  EXPECT_EQ(ImageOf("NOBITS")->mBits, nullptr);
  // Purged pixels come back on demand.
  EXPECT_EQ(ImageOf("NOBITS")->GetBits()[0], 0xFF102030u);
}

TEST_F(Loading, AlphaImageAndAlphaGridGiveTheAlphaChannel) {
  // The blue byte of the alpha file becomes the alpha of each pixel.
  WriteImage(mDir.Path() / "images/a_alpha.png", 2, 2,
             {0xFF000000, 0xFF000080, 0xFF0000FF, 0xFF000010});
  // b is 4 x 2 in two columns: one 2 x 2 grid cell is repeated over both.
  WriteImage(mDir.Path() / "images/grid.png", 2, 2,
             {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044});
  // The alpha files are named without a folder and are found through the default path, like the
  // images themselves.
  ASSERT_TRUE(Parse(R"(<Resources id="G">
  <SetDefaults path="images"/>
  <Image id="A" path="a.png" alphaimage="a_alpha.png" nopal />
  <Image id="B" path="b.png" cols="2" alphagrid="grid.png" nopal />
</Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("G")) << mManager->GetErrorText();
  const uint32_t* a = ImageOf("A")->GetBits();
  // The alpha file's blue bytes are 00, 80, FF and 10. They replace the opaque alpha of a.png and
  // leave its colours alone.
  EXPECT_EQ(a[0], 0x00102030u);
  EXPECT_EQ(a[1], 0x80405060u);
  EXPECT_EQ(a[2], 0xFF708090u);
  EXPECT_EQ(a[3], 0x10A0B0C0u);
  const uint32_t* b = ImageOf("B")->GetBits();
  // The cell's rows are 11 22 and 33 44. Each is repeated across the two columns, so the first row
  // of b reads 11 22 11 22.
  const uint32_t alphas[8] = {0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(b[i], (alphas[i] << 24) | 0x0000FFu) << i;
}

TEST_F(Loading, AnAlphaOnlyFileTakesTheColourOfItsRecord) {
  // Only the name with the underscore exists; the record below asks for solo.png. The blue bytes
  // 40 and C0 become the alpha, and alphacolor supplies the rest.
  WriteImage(mDir.Path() / "images/_solo.png", 2, 1, {0xFF000040, 0xFF0000C0});
  ASSERT_TRUE(Parse(R"(<Resources id="G">
  <Image id="SOLO" path="images/solo.png" alphacolor="ff8000" nopal />
</Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("G")) << mManager->GetErrorText();
  const uint32_t* bits = ImageOf("SOLO")->GetBits();
  EXPECT_EQ(bits[0], 0x40FF8000u);
  EXPECT_EQ(bits[1], 0xC0FF8000u);
  // The colour is handed over in a global, which must be white again afterwards or the next
  // alpha-only image would be tinted too.
  EXPECT_EQ(ImageLib::AlphaColor, 0xFFFFFFu);
}

TEST_F(Loading, FailuresNameTheFileAndLeaveTheRecordUnloaded) {
  WriteImage(mDir.Path() / "images/small.png", 1, 1, {0xFF000000});
  struct Case {
    const char* element; // each defines the id X
    const char* text;
  };
  // In the size mismatch cases b.png is 4 x 2, against 2 x 2 for a.png, and its cell in two
  // columns is 2 x 2, against 1 x 1 for small.png. In the last case fonts/w.txt doesn't exist
  // either, and it is the image that is reported.
  const Case cases[] = {
      {R"(<Image id="X" path="images/missing.png"/>)", "Failed to load image: images/missing.png"},
      {R"(<Image id="X" path="images/a.png" alphaimage="images/none.png"/>)",
       "Failed to load image: images/none.png"},
      {R"(<Image id="X" path="images/a.png" alphaimage="images/b.png"/>)",
       "AlphaImage size mismatch between images/a.png and images/b.png"},
      {R"(<Image id="X" path="images/b.png" alphagrid="images/none.png"/>)",
       "Failed to load image: images/none.png"},
      {R"(<Image id="X" path="images/b.png" cols="2" alphagrid="images/small.png"/>)",
       "GridAlphaImage size mismatch between images/b.png and images/small.png"},
      {R"(<Sound id="X" path="sounds/bad"/>)", "Failed to load sound: sounds/bad"},
      {R"(<Font id="X" path="!ref:LATER"/>)", "Ref font not found: LATER"},
      {R"(<Font id="X" path="fonts/missing.txt"/>)", "Failed to load font: fonts/missing.txt"},
      {R"(<Font id="X" path="fonts/w.txt" image="fonts/missing.png"/>)",
       "Failed to load image: fonts/missing.png"},
  };
  for (const Case& c : cases) {
    // LATER is defined in a group that is never loaded here, so a reference to it from G finds no
    // font.
    ASSERT_TRUE(Parse(std::string("<Resources id=\"G\">") + c.element +
                      "</Resources>\n<Resources id=\"Later\">"
                      "<Font id=\"LATER\" path=\"!sys:DejaVu Sans\" size=\"10\"/></Resources>\n"))
        << c.element;
    EXPECT_FALSE(mManager->LoadResources("G")) << c.element;
    EXPECT_TRUE(mManager->HadError());
    EXPECT_EQ(mManager->GetErrorText(), c.text);
    EXPECT_FALSE(mManager->IsGroupLoaded("G"));
    // X is asked for as each of the three kinds, whichever one it was defined as. The font lookup
    // used here returns null where the other two throw.
    EXPECT_THROW(mManager->GetImageThrow("X"), ResourceManagerException);
    EXPECT_THROW(mManager->GetSoundThrow("X"), ResourceManagerException);
    EXPECT_EQ(mManager->GetFont("X"), nullptr);
    // Drops the cache entries that nobody holds, so that images left by one case are not found by
    // the next.
    mServices.ReleaseUnused();
  }
}

TEST_F(Loading, FontsFromTheSystemADescriptorAnImageAndAReference) {
  mDir.Write("fonts/plain.txt", "SetDefaultPointSize 12;\n");
  WriteImage(mDir.Path() / "fonts/strip.png", 9, 8, std::vector<uint32_t>(72, 0xFFFFFFFF));
  // The widths 4 and 5 add up to the 9 pixels of strip.png.
  mDir.Write("fonts/widths.txt", "3 8\nA 4\nB 5\n");
  ASSERT_TRUE(Parse(R"(<Resources id="G">
  <Font id="SYS" path="!sys:DejaVu Sans" size="12" bold shadow />
  <Font id="DESC" path="fonts/plain.txt" tags="Red, blue&cr;green" />
  <Font id="STRIP" path="fonts/widths.txt" image="fonts/strip.png"/>
  <Font id="COPY" path="!ref:STRIP"/>
</Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("G")) << mManager->GetErrorText();

  // The cast gives null for another kind of font, so the assertion below also checks which class
  // the !sys: path produced.
  auto* sys = dynamic_cast<SysFont*>(mManager->GetFontThrow("SYS"));
  ASSERT_NE(sys, nullptr);
  EXPECT_TRUE(sys->mDrawShadow);
  // The record asks for bold, and the font found has to supply it without simulation. This rests
  // on DejaVu Sans being installed with a bold face.
  EXPECT_FALSE(sys->mSimulateBold);
  EXPECT_GT(sys->GetHeight(), 0);

  auto* desc = dynamic_cast<ImageFont*>(mManager->GetFontThrow("DESC"));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->GetPointSize(), 12);
  // Tags are split at the comma and at the carriage return from &cr;, and compared without case.
  // The comma and space together must not leave an empty tag, which the check after the loop
  // covers.
  for (const char16_t* tag : {u"RED", u"blue", u"Green"})
    EXPECT_TRUE(desc->HasTag(tag)) << std::string(tag, tag + 3);
  EXPECT_FALSE(desc->HasTag(u""));

  auto* strip = dynamic_cast<ImageFont*>(mManager->GetFontThrow("STRIP"));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->CharWidth(u'B'), 5);
  Font* copy = mManager->GetFontThrow("COPY");
  // The reference gives a font object of its own, with the same character widths as its source.
  EXPECT_NE(copy, strip);
  EXPECT_EQ(copy->CharWidth(u'B'), 5);
}

TEST_F(Loading, RunningOutOfSoundIds) {
  ASSERT_TRUE(Parse(R"(<Resources id="G"><Sound path="click"/></Resources>)"));
  mServices.mSounds.mFull = true;
  EXPECT_FALSE(mManager->LoadResources("G"));
  EXPECT_EQ(mManager->GetErrorText(), "Out of free sound ids");
  // The error is cleared by the next load.
  mServices.mSounds.mFull = false;
  // The failed attempt did not mark the group as loaded, so loading it again tries the sound once
  // more.
  EXPECT_TRUE(mManager->LoadResources("G"));
  EXPECT_EQ(mManager->GetErrorText(), "");
}

TEST_F(Loading, LookupsThrowTheirOwnTextAndTheFirstIsKept) {
  ASSERT_TRUE(Parse(R"(<Resources id="G"><Image id="A" path="images/a.png"/></Resources>)"));
  try {
    mManager->GetImageThrow("A"); // defined, not loaded yet
    FAIL();
  } catch (const ResourceManagerException& e) {
    EXPECT_STREQ(e.what(), "Image resource not found: A");
  }
  try {
    // A exists, but as an image. The text names the kind that was asked for.
    mManager->GetSoundThrow("A");
    FAIL();
  } catch (const ResourceManagerException& e) {
    EXPECT_STREQ(e.what(), "Sound resource not found: A");
  }
  EXPECT_THROW(mManager->GetFontThrow("a"), ResourceManagerException);
  EXPECT_EQ(mManager->GetFont("a"), nullptr);
  // Three lookups have failed by now, and the text of the first one is still there.
  EXPECT_EQ(mManager->GetErrorText(), "Image resource not found: A");

  // A failed lookup does not stop a group from loading.
  mManager->StartLoadResources("G");
  // Thrown between starting and the first step: the step must still run, and HadError must stay
  // false.
  EXPECT_THROW(mManager->GetImageThrow("nothing"), ResourceManagerException);
  EXPECT_TRUE(mManager->LoadNextResource());
  EXPECT_FALSE(mManager->HadError());
  EXPECT_NE(ImageOf("A"), nullptr);
}

TEST_F(Loading, DeleteResourcesUnloadsOneGroupByItsExactName) {
  ASSERT_TRUE(Parse(R"(<Resources id="Title">
  <Image id="A" path="images/a.png"/><Sound id="S" path="click"/>
  <Font id="F" path="!sys:DejaVu Sans" size="12"/>
</Resources>
<Resources id="Game"><Image id="B" path="images/b.png"/></Resources>
)"));
  ASSERT_TRUE(mManager->LoadResources("Title")) << mManager->GetErrorText();
  ASSERT_TRUE(mManager->LoadResources("Game"));
  // Taken now because the lookup throws after unloading, while the id is still needed to see that
  // its sound was released.
  int sound = mManager->GetSoundThrow("S");

  // Unloading compares the group exactly, the set of loaded groups without case.
  mManager->DeleteResources("title");
  // The name in another case matches no record, so the image stays, yet the group is no longer
  // listed as loaded. Loading it again therefore succeeds with its resources still in place.
  EXPECT_NE(ImageOf("A"), nullptr);
  EXPECT_FALSE(mManager->IsGroupLoaded("Title"));
  ASSERT_TRUE(mManager->LoadResources("Title"));

  mManager->DeleteResources("Title");
  EXPECT_FALSE(mManager->IsGroupLoaded("Title"));
  EXPECT_THROW(mManager->GetImageThrow("A"), ResourceManagerException);
  EXPECT_THROW(mManager->GetSoundThrow("S"), ResourceManagerException);
  EXPECT_EQ(mManager->GetFont("F"), nullptr);
  EXPECT_EQ(mServices.mSounds.NameOf(sound), "");
  EXPECT_NE(ImageOf("B"), nullptr);
  // The unloaded image is freed after the next update, as nobody holds it.
  mServices.ReleaseUnused();
  // Only b.png is left, held by the group Game.
  EXPECT_EQ(mServices.mImages.size(), 1u);

  // Unloading keeps the definitions, so the group can be loaded again without parsing the
  // manifest.
  EXPECT_TRUE(mManager->LoadResources("Title"));
  EXPECT_NE(ImageOf("A"), nullptr);
  EXPECT_GE(mManager->GetSoundThrow("S"), 0);
  EXPECT_NE(mManager->GetFontThrow("F"), nullptr);

  mManager->DeleteResources(""); // every group
  EXPECT_THROW(mManager->GetImageThrow("B"), ResourceManagerException);
}

TEST_F(Loading, TheLoadingThreadIsNotStoppedByLookupsOnTheMainThread) {
  std::string group = "<Resources id=\"Game\"><SetDefaults path=\"images\"/>";
  // The variants turn one file into forty cache entries, so each record is a real load and the two
  // threads overlap for longer.
  for (int i = 0; i < 40; ++i)
    group += "<Image id=\"I" + std::to_string(i) + "\" path=\"a.png\" variant=\"" +
             std::to_string(i) + "\"/>";
  ASSERT_TRUE(Parse(group + "</Resources>\n"));

  std::atomic<bool> done{false};
  // A plain int is enough: only the loader writes it, and the main thread reads it after join.
  int steps = 0;
  std::thread loader([&] {
    mManager->StartLoadResources("Game");
    while (mManager->LoadNextResource())
      ++steps;
    done = true;
  });
  while (!done) {
    for (int i = 0; i < 40; ++i) {
      // Lookups of images not loaded yet throw, which is expected here. They are repeated only to
      // disturb the loader until it has finished.
      try {
        mManager->GetImageThrow("I" + std::to_string(i));
      } catch (const ResourceManagerException&) {
      }
    }
  }
  loader.join();
  EXPECT_EQ(steps, 40);
  EXPECT_FALSE(mManager->HadError()) << mManager->GetErrorText();
  EXPECT_NE(ImageOf("I39"), nullptr);
}

} // namespace
