// The resource manifest read into records, its errors, and the case rules of groups.

#include <gtest/gtest.h>

#include "core/ResourceManager.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// Answers Is3DOn() with the value given to its constructor, so a test can parse with 3D on or off.
// It is passed on by pointer, so declare it before the Manifest that uses it; locals are destroyed
// in reverse order.
class ThreeDServices : public ResourceServices {
public:
  explicit ThreeDServices(bool on) : mOn(on) {}
  bool Is3DOn() override { return mOn; }
  bool mOn;
};

// Holds one parsed manifest: the constructor writes the XML to a temporary file and parses it at
// once. A failed parse leaves ok false, which is why tests assert ok before they follow a record
// pointer.
struct Manifest {
  explicit Manifest(const std::string& xml, ResourceServices* services = nullptr)
      : manager(nullptr, services) {
    // The body runs after the members below are built, so dir can be written to, and the result
    // stored in ok is not overwritten by its default of false.
    path = dir.Write("properties/resources.xml", xml).string();
    ok = manager.ParseResourcesFile(path);
  }
  // Looks the id up as given, with its prefix, and returns null when it is missing. The cast down
  // to T is unchecked, so map and T must belong together, as the three wrappers below pair them.
  template <typename T> T* Get(const ResourceManager::ResMap& map, const std::string& id) {
    auto itr = map.find(id);
    return itr == map.end() ? nullptr : static_cast<T*>(itr->second);
  }
  ResourceManager::ImageRes* Image(const std::string& id) {
    return Get<ResourceManager::ImageRes>(manager.GetImageMap(), id);
  }
  ResourceManager::SoundRes* Sound(const std::string& id) {
    return Get<ResourceManager::SoundRes>(manager.GetSoundMap(), id);
  }
  ResourceManager::FontRes* Font(const std::string& id) {
    return Get<ResourceManager::FontRes>(manager.GetFontMap(), id);
  }
  // Copies the ids out in list order, so tests can check order as well as membership. A group that
  // does not exist gives the same empty vector as one without resources.
  std::vector<std::string> GroupIds(const std::string& group) {
    std::vector<std::string> ids;
    auto itr = manager.GetGroups().find(group);
    if (itr != manager.GetGroups().end())
      for (auto* res : itr->second)
        ids.push_back(res->mId);
    return ids;
  }

  LumoTest::TempDir dir;
  std::string path;
  ResourceManager manager;
  bool ok = false;
};

// Covers the variants of writing: a path with a backslash and one with no trailing slash, ids
// given and left out, flags without a value. The raw string ends at the first closing parenthesis
// followed by a quote, so the XML cannot hold that pair.
const char* kFullManifest = R"(<?xml version="1.0"?>
<!-- every element and attribute -->
<ResourceManifest>
  <Resources id="Init">
    <SetDefaults path="images\" idprefix="IMAGE_"/>
    <Image path="title.png"/>
    <Image id="LOGO" path="logo.jpg" nopal a4r4g4b4 a8r8g8b8 minsubdivide ddsurface nobits noalpha
           alphaimage="logo_a.png" alphagrid="grid_a.png" alphacolor="ff8000" variant="Red"
           rows="2" cols="3" extra="kept"/>
    <Image id="CURSOR" path="!program"/>
    <Image id="SPARKLE" path="sparkle.png" rows="4" cols="1" anim="LOOP" framedelay="3"/>
    <Image id="BOUNCE" path="bounce.png" cols="3" anim="pingpong" begindelay="5" enddelay="7"/>
    <Image id="MAPPED" path="m.png" rows="2" cols="2" anim="once" framemap="3,2, 1,0"
           perframedelay="4,0,6"/>
  </Resources>
  <Resources id="Game">
    <SetDefaults path="sounds" idprefix="SOUND_"/>
    <Sound path="click.ogg" volume="0.5" pan="-300"/>
    <Sound id="BOOM" path="boom"></Sound>
    <SetDefaults path="fonts/" idprefix="FONT_"/>
    <Font id="SYS" path="!sys:Tahoma" size="12" bold italic underline shadow />
    <Font id="COPY" path="!ref:FONT_SYS"/>
    <Font id="STRIP" path="widths.txt" image="strip.png" tags="Red, blue&cr;green"/>
    <Font path="big.txt"/>
  </Resources>
</ResourceManifest>
)";

TEST(ResourceManifest, ReadsEveryElementAndAttributeIntoRecords) {
  Manifest m(kFullManifest);
  ASSERT_TRUE(m.ok) << m.manager.GetErrorText();

  // No id is given, so it is built from the prefix and the file name without its extension: IMAGE_
  // plus title. The backslash of the default path comes back as a forward slash.
  auto* title = m.Image("IMAGE_title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->mPath, "images/title.png");
  EXPECT_EQ(title->mGroup, "Init");
  EXPECT_EQ(title->mType, 0);
  // These are the values of an image with nothing but a path. The two flags here start true and
  // are switched off by nopal and noalpha; those after them start false and are switched on.
  EXPECT_TRUE(title->mPalettize);
  EXPECT_TRUE(title->mAutoFindAlpha);
  EXPECT_FALSE(title->mPurgeBits || title->mDDSurface || title->mA4R4G4B4 || title->mA8R8G8B8 ||
               title->mMinimizeSubdivisions);
  EXPECT_EQ(title->mRows, 1);
  EXPECT_EQ(title->mCols, 1);
  EXPECT_EQ(title->mAlphaColor, 0xFFFFFFu);
  EXPECT_EQ(title->mAnimInfo.mType, ImageAnimation::TYPE_NONE);
  EXPECT_EQ(title->mImage.GetImage(), nullptr);

  auto* logo = m.Image("IMAGE_LOGO");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->mPath, "images/logo.jpg");
  EXPECT_FALSE(logo->mPalettize);
  EXPECT_FALSE(logo->mAutoFindAlpha);
  EXPECT_TRUE(logo->mA4R4G4B4 && logo->mA8R8G8B8 && logo->mMinimizeSubdivisions &&
              logo->mDDSurface && logo->mPurgeBits);
  EXPECT_EQ(logo->mAlphaImage, "images/logo_a.png");
  EXPECT_EQ(logo->mAlphaGridImage, "images/grid_a.png");
  EXPECT_EQ(logo->mAlphaColor, 0xFF8000u);
  EXPECT_EQ(logo->mVariant, "Red");
  EXPECT_EQ(logo->mRows, 2);
  EXPECT_EQ(logo->mCols, 3);
  // The raw attribute text is kept beside the parsed fields, both for an extra name and for one
  // that has been parsed, such as alphacolor.
  EXPECT_EQ(logo->mAttributes.at(u"extra"), u"kept");
  EXPECT_EQ(logo->mAttributes.at(u"alphacolor"), u"ff8000");

  auto* cursor = m.Image("IMAGE_CURSOR");
  ASSERT_NE(cursor, nullptr);
  // The path !program marks an image that the program supplies; the default path is not put in
  // front of it.
  EXPECT_TRUE(cursor->mFromProgram);
  EXPECT_EQ(cursor->mPath, "!program");

  // rows 4, the anim word in capitals: a looping animation of four frames.
  auto& sparkle = m.Image("IMAGE_SPARKLE")->mAnimInfo;
  EXPECT_EQ(sparkle.mType, ImageAnimation::TYPE_LOOP);
  EXPECT_EQ(sparkle.mFrameDelay, 3);
  EXPECT_EQ(sparkle.mNumFrames, 4);
  // Total time is frames times delay: 4 * 3 = 12.
  EXPECT_EQ(sparkle.mTotalAnimTime, 12);

  auto& bounce = m.Image("IMAGE_BOUNCE")->mAnimInfo;
  EXPECT_EQ(bounce.mType, ImageAnimation::TYPE_PINGPONG);
  // Three cells are played forward and back without repeating the ends: 0, 1, 2, then 1, so three
  // cells make four steps.
  EXPECT_EQ(bounce.mFrameMap, (std::vector<int>{0, 1, 2, 1}));
  // begindelay replaces the first step's delay and enddelay the last one's; the steps between keep
  // the default delay of 1.
  EXPECT_EQ(bounce.mPerFrameDelay, (std::vector<int>{5, 1, 1, 7}));

  auto& mapped = m.Image("IMAGE_MAPPED")->mAnimInfo;
  EXPECT_EQ(mapped.mType, ImageAnimation::TYPE_ONCE);
  EXPECT_EQ(mapped.mFrameMap, (std::vector<int>{3, 2, 1, 0}));
  // The list 4,0,6 is shorter than the four mapped frames and has a zero in it. The zero and the
  // missing fourth entry both come out as the default delay of 1.
  EXPECT_EQ(mapped.mPerFrameDelay, (std::vector<int>{4, 1, 6, 1}));
  EXPECT_EQ(mapped.mNumFrames, 4);

  auto* click = m.Sound("SOUND_click");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->mType, 1);
  EXPECT_EQ(click->mPath, "sounds/click.ogg");
  EXPECT_EQ(click->mGroup, "Game");
  EXPECT_DOUBLE_EQ(click->mVolume, 0.5);
  EXPECT_EQ(click->mPanning, -300);
  EXPECT_EQ(click->mSoundId, -1);
  auto* boom = m.Sound("SOUND_BOOM");
  ASSERT_NE(boom, nullptr);
  EXPECT_DOUBLE_EQ(boom->mVolume, -1.0);
  EXPECT_EQ(boom->mPanning, 0);

  auto* sys = m.Font("FONT_SYS");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->mType, 2);
  EXPECT_TRUE(sys->mSysFont);
  // The !sys: mark is cut off and the bare font name stays, with no default path in front. A !ref:
  // path, checked next, keeps its mark.
  EXPECT_EQ(sys->mPath, "Tahoma");
  EXPECT_EQ(sys->mSize, 12);
  EXPECT_TRUE(sys->mBold && sys->mItalic && sys->mUnderline && sys->mShadow);
  auto* copy = m.Font("FONT_COPY");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mPath, "!ref:FONT_SYS");
  EXPECT_FALSE(copy->mSysFont);
  auto* strip = m.Font("FONT_STRIP");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->mPath, "fonts/widths.txt");
  EXPECT_EQ(strip->mImagePath, "strip.png"); // no default prefix for the image
  EXPECT_EQ(strip->mTags, "Red, blue\ngreen");
  ASSERT_NE(m.Font("FONT_big"), nullptr);
  EXPECT_EQ(m.Font("FONT_big")->mPath, "fonts/big.txt");

  // Group lists keep manifest order; the program-supplied image is listed but not counted.
  EXPECT_EQ(m.GroupIds("Init"),
            (std::vector<std::string>{"IMAGE_title", "IMAGE_LOGO", "IMAGE_CURSOR",
                                      "IMAGE_SPARKLE", "IMAGE_BOUNCE", "IMAGE_MAPPED"}));
  EXPECT_EQ(m.manager.GetNumImages("Init"), 5);
  // With an empty group name CURSOR is included: 6, against 5 for Init, although both look at the
  // same six images.
  EXPECT_EQ(m.manager.GetNumImages(""), 6);
  EXPECT_EQ(m.manager.GetNumSounds("Game"), 2);
  EXPECT_EQ(m.manager.GetNumFonts("Game"), 4);
  EXPECT_EQ(m.manager.GetNumResources("Game"), 6);
  EXPECT_FALSE(m.manager.HadError());
}

TEST(ResourceManifest, DefaultsAndIdPrefixes) {
  Manifest m(R"(<ResourceManifest>
<Resources id="A">
  <SetDefaults path="images" idprefix="IMAGE_"/>
  <Image path="Title.Big.png"/>
  <SetDefaults path="images/"/>
  <Image path="two.png" id=""/>
</Resources>
<Resources id="B">
  <Image path="three.png"/>
  <SetDefaults path="" idprefix="X/"/>
  <Image path="four"/>
  <Sound path="!other" />
</Resources>
</ResourceManifest>)");
  ASSERT_TRUE(m.ok) << m.manager.GetErrorText();
  // Just the last extension is cut from Title.Big.png. The second SetDefaults names no idprefix,
  // so IMAGE_ stays in force, and the empty id after it gives the bare prefix as the whole id.
  EXPECT_EQ(m.GroupIds("A"), (std::vector<std::string>{"IMAGE_Title.Big", "IMAGE_"}));
  EXPECT_EQ(m.Image("IMAGE_Title.Big")->mPath, "images/Title.Big.png");
  EXPECT_EQ(m.Image("IMAGE_")->mPath, "images/two.png");
  // Defaults carry over into the next group.
  EXPECT_EQ(m.Image("IMAGE_three")->mPath, "images/three.png");
  // The empty default path still gets a slash, giving /four, while the id prefix X/ loses its
  // slash, giving Xfour.
  EXPECT_EQ(m.Image("Xfour")->mPath, "/four");
  // Other "!" paths are kept as they are and are not program-supplied.
  auto* other = m.Sound("X!other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->mPath, "!other");
  EXPECT_FALSE(other->mFromProgram);
}

// Group lookup folds case, so both sections end up in one list, but counting goes by the exact
// spelling. Thus Game counts a, game counts b but not the program-supplied c, and GAME matches
// none.
TEST(ResourceManifest, GroupNamesIgnoreCaseExceptWhenCounted) {
  Manifest m(R"(<ResourceManifest>
<Resources id="Game"><Image path="a.png"/></Resources>
<Resources id="game"><Image path="b.png"/><Image path="!program" id="c"/></Resources>
</ResourceManifest>)");
  ASSERT_TRUE(m.ok) << m.manager.GetErrorText();
  EXPECT_EQ(m.manager.GetGroups().size(), 1u);
  EXPECT_EQ(m.GroupIds("GAME"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.manager.GetNumImages("Game"), 1);
  EXPECT_EQ(m.manager.GetNumImages("game"), 1);
  EXPECT_EQ(m.manager.GetNumImages("GAME"), 0);
  EXPECT_EQ(m.Image("b")->mGroup, "game");
}

// Ids need to be unique only within one type, since each type has its own map; the same id twice
// among sounds is an error in the table below.
TEST(ResourceManifest, ImageAndSoundMayShareAnId) {
  Manifest m(R"(<ResourceManifest><Resources id="G">
<Image id="X" path="x.png"/><Sound id="X" path="x"/><Font id="X" path="x.txt"/>
</Resources></ResourceManifest>)");
  EXPECT_TRUE(m.ok) << m.manager.GetErrorText();
  EXPECT_NE(m.Image("X"), nullptr);
  EXPECT_NE(m.Sound("X"), nullptr);
  EXPECT_NE(m.Font("X"), nullptr);
}

// nobits3d sets mPurgeBits when 3D is on and nobits2d when it is off, so A and B swap as the
// switch changes.
TEST(ResourceManifest, PurgeBitsFollowTheThreeDSwitch) {
  const char* xml = R"(<ResourceManifest><Resources id="G">
<Image id="A" path="a" nobits3d /><Image id="B" path="b" nobits2d />
</Resources></ResourceManifest>)";
  for (bool on : {false, true}) {
    ThreeDServices services(on);
    Manifest m(xml, &services);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.Image("A")->mPurgeBits, on);
    EXPECT_EQ(m.Image("B")->mPurgeBits, !on);
  }
}

// Each manifest fails with its text; the suffix names the line and the file.
TEST(ResourceManifest, ErrorsNameTheirLineAndFile) {
  struct Case {
    const char* xml;
    const char* text;
    int line; // 0: no suffix at all
  };
  const Case cases[] = {
      {"", "Expecting ResourceManifest tag", 1},
      {"  \n\n  ", "Expecting ResourceManifest tag", 3},
      {"<?xml version=\"1.0\"?>\n", "Expecting ResourceManifest tag", 2},
      {"</x>", "Unexpected End", 1},
      {"text <Resources/>", "Expecting ResourceManifest tag", 1},
      {"<Manifest/>", "Expecting ResourceManifest tag", 1},
      {"<ResourceManifest>\n<Resources>\n</Resources>", "No id specified.", 2},
      {"<ResourceManifest>\n<Resources id=\"\">", "No id specified.", 2},
      {"<ResourceManifest>\n<Group id=\"a\">", "Invalid Section 'Group'", 2},
      {"<ResourceManifest>\nloose words<Resources id=\"a\">", "Element Not Expected 'loose words'", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Images path=\"x\"/>", "Invalid Section 'Images'", 2},
      {"<ResourceManifest><Resources id=\"a\">\nhello\n<Image path=\"x\"/>",
       "Element Not Expected 'hello'", 3},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\"><Image path=\"y\"/></Image>",
       "Unexpected element found.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Sound path=\"x\">text</Sound>",
       "Unexpected element found.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image id=\"x\"/>", "No path specified.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Font path=\"\"/>", "No path specified.", 2},
      {"<ResourceManifest><Resources id=\"a\"><Image path=\"x.png\"/></Resources>\n"
       "<Resources id=\"b\">\n<Image path=\"y/x.jpg\"/>",
       "Resource already defined.", 3},
      {"<ResourceManifest><Resources id=\"a\">\n<Sound id=\"s\" path=\"a\"/><Sound id=\"s\" path=\"b\"/>",
       "Resource already defined.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" anim=\"bounce\"/>",
       "Invalid animation type.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Font path=\"!sys:Arial\" size=\"0\"/>",
       "SysFont needs point size", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Font path=\"!sys:Arial\" bold />",
       "SysFont needs point size", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" cols=\"0\"/>",
       "Invalid rows or cols.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" rows=\"-2\"/>",
       "Invalid rows or cols.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" rows=\"abc\"/>",
       "Invalid rows or cols.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" rows=\"999999\" anim=\"loop\" "
       "enddelay=\"1\"/>",
       "Invalid rows or cols.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" rows=\"2\" cols=\"2\" "
       "anim=\"loop\" framemap=\"0,1,4\"/>",
       "Invalid frame map entry.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\" anim=\"once\" framemap=\"0,-1\"/>",
       "Invalid frame map entry.", 2},
      {"<ResourceManifest><Resources id=\"a\">\n<Image path=\"x\"/>\n</Sound>",
       "End 'Sound' Doesn't Match Start 'Resources'", 3},
      {"<ResourceManifest>\n<Resources id=\"a\"> > ", "Unexpected '>'", 2},
  };
  for (const Case& c : cases) {
    // Each case needs a new manager, because the first error is kept and would hide the next
    // case's text.
    Manifest m(c.xml);
    std::string expected = c.text;
    if (c.line > 0)
      expected += " on Line " + std::to_string(c.line) + " in File '" + m.path + "'";
    EXPECT_FALSE(m.ok) << c.xml;
    EXPECT_TRUE(m.manager.HadError()) << c.xml;
    EXPECT_EQ(m.manager.GetErrorText(), expected) << c.xml;
  }
}

TEST(ResourceManifest, MissingFileAndKeptFirstError) {
  ResourceManager manager(nullptr);
  // A file that cannot be found has no line to name, so the text gives just the path.
  EXPECT_FALSE(manager.ParseResourcesFile("no/such/resources.xml"));
  EXPECT_EQ(manager.GetErrorText(), "Resource file not found: no/such/resources.xml");
  // Later failures do not replace the first.
  EXPECT_FALSE(manager.Fail("second"));
  EXPECT_EQ(manager.GetErrorText(), "Resource file not found: no/such/resources.xml");
}

TEST(ResourceManifest, AnAnimationWordIsReadOnlyWithAnAnimation) {
  // Animation attributes are ignored without "anim" (none), so a bad frame map there is harmless.
  Manifest m(R"(<ResourceManifest><Resources id="G">
<Image id="A" path="a" framemap="9" framedelay="4"/>
<Image id="B" path="b" anim="None" framedelay="4"/>
</Resources></ResourceManifest>)");
  ASSERT_TRUE(m.ok) << m.manager.GetErrorText();
  // With an animation, frame 9 would be refused for an image of one cell. The word None in mixed
  // case also counts as no animation, so B's delay of 4 is dropped for the default of 1.
  EXPECT_EQ(m.Image("A")->mAnimInfo.mFrameDelay, 1);
  EXPECT_TRUE(m.Image("A")->mAnimInfo.mFrameMap.empty());
  EXPECT_EQ(m.Image("B")->mAnimInfo.mFrameDelay, 1);
}

} // namespace
