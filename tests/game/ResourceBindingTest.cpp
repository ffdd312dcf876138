// The resource binders of the game's groups, and the shaded art tiles.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameAppFixture.h"
#include "core/ResourceManager.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/ResourceBinding.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

using namespace Lumo;

namespace {

// The least a font needs to be created. The binders pass on its address and draw nothing with it.
// A duplicate belongs to the caller.
class PlainFont : public Font {
public:
  Font* Duplicate() override { return new PlainFont(*this); }
};

// Answers the ids it was given; any other id goes to the real lookup, which records
// the failure and throws.
class FakeResources : public ResourceManager {
public:
  FakeResources() : ResourceManager(nullptr) {}
  void AddImage(const std::string& id) {
    // The image has no pixels, for just its address is compared. Adding an id again frees the
    // earlier image, so a variable bound to that one would be left dangling.
    images[id] = std::make_unique<MemoryImage>();
  }
  void AddFont(const std::string& id) { fonts[id] = std::make_unique<PlainFont>(); }
  SharedImageHandle GetImageThrow(const std::string& id) override {
    // The id is noted before the search, so a missing id is the last entry of the list.
    asked.push_back(id);
    auto itr = images.find(id);
    if (itr == images.end())
      return ResourceManager::GetImageThrow(id);
    SharedImageHandle handle;
    // The handle carries the plain pointer, while the map goes on owning the image.
    handle.mUnsharedImage = itr->second.get();
    return handle;
  }
  int GetSoundThrow(const std::string& id) override {
    asked.push_back(id);
    auto itr = sounds.find(id);
    return itr == sounds.end() ? ResourceManager::GetSoundThrow(id) : itr->second;
  }
  Font* GetFontThrow(const std::string& id) override {
    asked.push_back(id);
    auto itr = fonts.find(id);
    return itr == fonts.end() ? ResourceManager::GetFontThrow(id) : itr->second.get();
  }
  // Throws for an id that was not added, so a slip in a test does not pass as a null image.
  Image* ImageOf(const std::string& id) { return images.at(id).get(); }

  std::map<std::string, std::unique_ptr<MemoryImage>> images;
  std::map<std::string, int> sounds;
  std::map<std::string, std::unique_ptr<Font>> fonts;
  // The ids asked for, in the order of the lookups and with failed ones included.
  std::vector<std::string> asked;
};

// Ties an id to the global variable that its binder fills. It points at the variable itself, so
// tests can both read and clear it.
struct ImageVar {
  const char* id;
  Image** var;
};
struct SoundVar {
  const char* id;
  int* var;
};
struct FontVar {
  const char* id;
  Font** var;
};

// Makes the id and the address from the same word: VAR(SOUND_BUTTON) is {"SOUND_BUTTON",
// &SOUND_BUTTON}. The two cannot drift apart, but it requires each id to be spelled like its
// variable.
#define VAR(name) {#name, &name}

// The order in this list and those below is part of the test: it must be the order in which the
// binder asks for the ids.
const std::vector<ImageVar> kInitImages = {VAR(IMAGE_CUSTOM_DRAGGING), VAR(IMAGE_CUSTOM_HAND),
                                           VAR(IMAGE_CUSTOM_POINTER), VAR(IMAGE_CUSTOM_TEXT),
                                           VAR(IMAGE_TITLE_BACKGROUND)};
const std::vector<SoundVar> kInitSounds = {VAR(SOUND_BUTTON), VAR(SOUND_HIGHLIGHT)};
const std::vector<ImageVar> kTitleImages = {
    VAR(IMAGE_ENTER_NAME),      VAR(IMAGE_ENTER_NAME_OK_DOWN), VAR(IMAGE_ENTER_NAME_OK_OVER),
    VAR(IMAGE_ENTER_NAME_OK_UP), VAR(IMAGE_GAME_LOGO),         VAR(IMAGE_LOADER_BAR_BASE),
    VAR(IMAGE_LOADER_BAR_TOP),  VAR(IMAGE_LOADING),            VAR(IMAGE_LOGO_BALL),
    VAR(IMAGE_LOGO_CREATED_BY), VAR(IMAGE_LOGO_I),             VAR(IMAGE_LOGO_L),
    VAR(IMAGE_LOGO_L_TILT),     VAR(IMAGE_LOGO_O),             VAR(IMAGE_LOGO_O_TILT),
    VAR(IMAGE_LOGO_R),          VAR(IMAGE_LOGO_TRADEMARK),     VAR(IMAGE_LOGO_TRAIL),
    VAR(IMAGE_LOGO_V),          VAR(IMAGE_PLAY_GAME_DOWN),     VAR(IMAGE_PLAY_GAME_OVER),
    VAR(IMAGE_PLAY_GAME_UP)};
const std::vector<SoundVar> kTitleSounds = {VAR(SOUND_LOGO_BOUNCE), VAR(SOUND_LOGO_LAND),
                                            VAR(SOUND_LOGO_WHOOSH)};
const std::vector<FontVar> kGameFonts = {VAR(FONT_LARGE),          VAR(FONT_MEDIUM_DARK),
                                         VAR(FONT_MEDIUM_LIGHT),   VAR(FONT_MEDIUM_LIGHT_DOWN),
                                         VAR(FONT_MEDIUM_LIGHT_OVER), VAR(FONT_SMALL)};

#undef VAR

// The variables are globals and outlive the images they point to, so they are reset before and
// after each test.
void ClearAll() {
  for (const auto* list : {&kInitImages, &kTitleImages})
    for (const auto& v : *list)
      *v.var = nullptr;
  for (const auto* list : {&kInitSounds, &kTitleSounds})
    for (const auto& v : *list)
      *v.var = 0;
  for (const auto& v : kGameFonts)
    *v.var = nullptr;
}

class Binders : public ::testing::Test {
protected:
  void SetUp() override { ClearAll(); }
  void TearDown() override { ClearAll(); }

  // The manager holds every id of the lists but the one left out.
  void Offer(const std::vector<ImageVar>& images, const std::vector<SoundVar>& sounds,
             const std::vector<FontVar>& fonts, const std::string& leftOut = "") {
    int nextSound = 10;
    // The comparison is by content, since one side is a std::string. Sound ids count up from 10
    // and so differ from the cleared value 0.
    for (const auto& v : images)
      if (v.id != leftOut)
        res.AddImage(v.id);
    for (const auto& v : sounds)
      if (v.id != leftOut)
        res.sounds[v.id] = nextSound++;
    for (const auto& v : fonts)
      if (v.id != leftOut)
        res.AddFont(v.id);
  }

  // Destroyed after TearDown has run, so the globals are already null when the images and fonts
  // are freed.
  FakeResources res;
};

TEST_F(Binders, EachGroupBindsEveryIdInOrder) {
  struct Case {
    const char* group;
    bool (*binder)(ResourceManager*);
    std::vector<ImageVar> images;
    std::vector<SoundVar> sounds;
    std::vector<FontVar> fonts;
  } cases[] = {
      {"Init", ExtractInitResources, kInitImages, kInitSounds, {}},
      {"TitleScreen", ExtractTitleScreenResources, kTitleImages, kTitleSounds, {}},
      {"Game", ExtractFontResources, {}, {}, kGameFonts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    // One manager serves all the rounds, so the lookups of the round before have to be forgotten.
    res.asked.clear();
    Offer(c.images, c.sounds, c.fonts);
    ASSERT_TRUE(c.binder(&res)) << res.GetErrorText();
    // Built as images, then sounds, then fonts. The last check compares it with the lookups made,
    // so an extra, missing or swapped lookup fails.
    std::vector<std::string> order;
    for (const auto& v : c.images) {
      order.push_back(v.id);
      EXPECT_EQ(*v.var, res.ImageOf(v.id)) << v.id;
    }
    for (const auto& v : c.sounds) {
      order.push_back(v.id);
      EXPECT_EQ(*v.var, res.sounds.at(v.id)) << v.id;
    }
    for (const auto& v : c.fonts) {
      order.push_back(v.id);
      EXPECT_EQ(*v.var, res.fonts.at(v.id).get()) << v.id;
    }
    EXPECT_EQ(res.asked, order);
  }
  EXPECT_TRUE(ExtractPellamOrinthResources(&res));
}

TEST_F(Binders, TheFirstMissingIdStopsTheBinderAndKeepsWhatWasBound) {
  // This is the last id of its group, so all the others must be bound by the time the binder
  // stops.
  Offer(kInitImages, kInitSounds, {}, "SOUND_HIGHLIGHT");
  // Neither the cleared value nor an id that was offered: if it is still there, the failed lookup
  // wrote nothing.
  SOUND_HIGHLIGHT = -7;
  EXPECT_FALSE(ExtractInitResources(&res));
  for (const auto& v : kInitImages)
    EXPECT_EQ(*v.var, res.ImageOf(v.id)) << v.id;
  EXPECT_EQ(SOUND_BUTTON, res.sounds.at("SOUND_BUTTON"));
  EXPECT_EQ(SOUND_HIGHLIGHT, -7);
  EXPECT_EQ(res.asked.back(), "SOUND_HIGHLIGHT");
  EXPECT_EQ(res.GetErrorText(), "Sound resource not found: SOUND_HIGHLIGHT");
}

TEST_F(Binders, NoLookupFollowsAMissingImageOrFont) {
  Offer(kTitleImages, kTitleSounds, {}, "IMAGE_LOGO_O");
  EXPECT_FALSE(ExtractTitleScreenResources(&res));
  EXPECT_EQ(res.asked.back(), "IMAGE_LOGO_O");
  // Neighbours in the list: the tilted L comes right before the missing O and is bound, the tilted
  // O comes right after it and is not. Sounds follow the images, so they stay at 0.
  EXPECT_NE(IMAGE_LOGO_L_TILT, nullptr);
  EXPECT_EQ(IMAGE_LOGO_O_TILT, nullptr);
  EXPECT_EQ(SOUND_LOGO_LAND, 0);
  EXPECT_EQ(res.GetErrorText(), "Image resource not found: IMAGE_LOGO_O");

  // A manager of its own starts with an empty list of lookups and no error text from the failure
  // above.
  FakeResources fonts;
  fonts.AddFont("FONT_LARGE");
  EXPECT_FALSE(ExtractFontResources(&fonts));
  EXPECT_EQ(fonts.asked, (std::vector<std::string>{"FONT_LARGE", "FONT_MEDIUM_DARK"}));
  EXPECT_EQ(fonts.GetErrorText(), "Font resource not found: FONT_MEDIUM_DARK");
  // Without a manager the binder reports failure.
  EXPECT_FALSE(ExtractInitResources(nullptr));
}

TEST_F(Binders, ClearingTheTitleScreenLeavesTheOtherGroupsBound) {
  Offer(kInitImages, kInitSounds, {});
  // Numbering starts at 10 again, so sounds of the two groups share ids. That does no harm, as
  // each variable is compared by its own name.
  Offer(kTitleImages, kTitleSounds, {});
  ASSERT_TRUE(ExtractInitResources(&res));
  ASSERT_TRUE(ExtractTitleScreenResources(&res));
  ClearTitleScreenResources();
  for (const auto& v : kTitleImages)
    EXPECT_EQ(*v.var, nullptr) << v.id;
  for (const auto& v : kTitleSounds)
    EXPECT_EQ(*v.var, 0) << v.id;
  // In spite of its name this image is bound with the first group, so clearing the title screen
  // must not touch it.
  EXPECT_EQ(IMAGE_TITLE_BACKGROUND, res.ImageOf("IMAGE_TITLE_BACKGROUND"));
  EXPECT_EQ(SOUND_HIGHLIGHT, res.sounds.at("SOUND_HIGHLIGHT"));
}

// ---------------------------------------------------------------------------------
// Art tiles

constexpr int kCell = 2; // pixels of a cell in the test's tile image

// Red rises and green falls by 8 from cell to cell: cell 0 is 0xFF00FF80 and cell 1 is 0xFF08F780.
// This works up to cell 31; at 32 red would need 256 and spill into the alpha.
uint32_t TileColor(int cell) {
  return 0xFF000000u | uint32_t(cell * 8) << 16 | uint32_t(255 - cell * 8) << 8 | 0x80u;
}

// The colour channels times grey / 256, the alpha times 255 / 256.
uint32_t Tinted(uint32_t p, int grey) {
  // With grey 170 a blue of 128 becomes 128 * 170 / 256 = 85, and an alpha of 255 becomes 254. The
  // factor 255 for the alpha applies at shift 24.
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((((p >> shift) & 0xFF) * uint32_t(shift == 24 ? 255 : grey)) >> 8) << shift;
  return out;
}

// The copy a shade starts from may be a unit off in a channel, and drawing its
// nearly opaque pixels blends a little more away. Neighbouring cells differ by 5.
bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
  // The channels are compared as signed numbers, so the difference may fall either way.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// Pixels lie row by row, so (x, y) is at y * width + x. The image has to be a MemoryImage.
uint32_t Pixel(Image* image, int x, int y) {
  auto* m = dynamic_cast<MemoryImage*>(image);
  return m->GetBits()[size_t(y) * size_t(m->mWidth) + size_t(x)];
}

class ArtTiles : public LumoTest::GameAppTest {
protected:
  // The first shade is the tile image from the image table and not a copy, so the list is emptied
  // before the base class cleans up.
  void TearDown() override {
    ReleaseArtTileShades();
    GameAppTest::TearDown();
  }
  // A tile image of colors x palettes cells, each of its own colour.
  MemoryImage* MakeTiles(int shades, int colors, int palettes) {
    // BuildArtTileShades takes its counts from these constants and not from arguments, so they
    // have to match the image made here.
    IntConstants[u"shades"] = shades;
    IntConstants[u"colors"] = colors;
    IntConstants[u"palettes"] = palettes;
    auto* tiles = new MemoryImage();
    tiles->Create(colors * kCell, palettes * kCell);
    // A cell's number counts along the row first: with 8 colours, pixel (3, 2) lies in column 1 of
    // row 1 and so in cell 9.
    for (int y = 0; y < tiles->mHeight; ++y)
      for (int x = 0; x < tiles->mWidth; ++x)
        tiles->GetBits()[size_t(y * tiles->mWidth + x)] =
            TileColor((y / kCell) * colors + x / kCell);
    // The pixels were written straight into the buffer, so the image has to be told.
    tiles->BitsChanged();
    // From here on the image table owns the image. The assignment frees nothing, so a test that
    // calls this again releases the assets first.
    ImageTable[u"ArtTiles"] = tiles;
    return tiles;
  }
};

TEST_F(ArtTiles, EachShadeIsADarkerCopyOfTheTiles) {
  struct Case {
    int shades;
    // The greys of the copies, without the original. For copy i of n they are 255 * (2n - i) / 2n,
    // rounded down: with n = 3 that gives 212 and 170. A single shade needs no copy.
    std::vector<int> greys;
  } cases[] = {{3, {212, 170}}, {4, {223, 191, 159}}, {1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shades);
    ReleaseAssets();
    MemoryImage* tiles = MakeTiles(c.shades, 8, 4);
    BuildArtTileShades();
    ASSERT_EQ(ArtTileShades.size(), size_t(c.shades));
    EXPECT_EQ(ArtTileShades[0], tiles);
    EXPECT_EQ(tiles->mNumCols, 8);
    EXPECT_EQ(tiles->mNumRows, 4);
    for (size_t i = 1; i < ArtTileShades.size(); ++i) {
      Image* shade = ArtTileShades[i];
      ASSERT_NE(shade, nullptr);
      EXPECT_EQ(shade->mNumCols, 8);
      EXPECT_EQ(shade->mNumRows, 4);
      // The first cell, one from the second row and the last of the 32. Cell 9 is read at pixel
      // (3, 2).
      for (int cell : {0, 9, 31})
        EXPECT_TRUE(Near(Pixel(shade, (cell % 8) * kCell + 1, (cell / 8) * kCell),
                         Tinted(TileColor(cell), c.greys[i - 1])))
            << "shade " << i << " cell " << cell;
    }
    EXPECT_EQ(Pixel(tiles, 1, 1), TileColor(0)); // the original is untouched
  }
  BuildArtTileShades(); // built again: the old copies go
  // The last case left a single shade, so a build that added to the list would give two here.
  EXPECT_EQ(ArtTileShades.size(), 1u);
}

// The code is shade + 3 * cell: 25 is shade 1 of cell 8, the first cell of the second palette, and
// 95 is shade 2 of cell 31, the last one.
TEST_F(ArtTiles, AnArtCodeCountsShadesThenColoursThenPalettes) {
  MakeTiles(3, 8, 4);
  BuildArtTileShades();
  struct Case {
    int code, shade, cell;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 1}, {5, 2, 1}, {25, 1, 8}, {95, 2, 31}};
  for (const auto& c : cases) {
    MemoryImage dest;
    dest.Create(kCell, kCell);
    Graphics g(&dest);
    DrawArtTile(&g, kCell, c.code, 0, 0);
    // The expected colour is read from the built shade and not computed, so this test checks which
    // cell is picked and leaves the darkening to the test above.
    uint32_t want = Pixel(ArtTileShades[size_t(c.shade)], (c.cell % 8) * kCell,
                          (c.cell / 8) * kCell);
    EXPECT_TRUE(Near(Pixel(&dest, 0, 0), want, 3))
        << "code " << c.code << ": " << std::hex << Pixel(&dest, 0, 0) << " " << want;
  }
}

TEST_F(ArtTiles, ATileFillsItsCellOfThePictureAndNothingElse) {
  MakeTiles(3, 8, 4);
  BuildArtTileShades();
  MemoryImage dest;
  dest.Create(24, 24);
  const uint32_t back = 0xFF204060;
  std::fill(dest.GetBits(), dest.GetBits() + 24 * 24, back);
  dest.BitsChanged();
  Graphics g(&dest);
  // The 2-pixel tile is stretched to a 4-pixel cell. Column 2 and row 3 start at 2 * 4 = 8 and 3 *
  // 4 = 12.
  DrawArtTile(&g, 4, 5, 2, 3); // cell 1 of shade 2, into (8, 12, 4, 4)
  uint32_t want = Tinted(TileColor(1), 170);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      bool inside = x >= 8 && x < 12 && y >= 12 && y < 16;
      uint32_t p = Pixel(&dest, x, y);
      // The alpha is set to full on both sides, so just the colours are compared. Outside the cell
      // the background must match exactly.
      if (inside)
        EXPECT_TRUE(Near(p | 0xFF000000u, want | 0xFF000000u, 3)) << x << "," << y;
      else
        ASSERT_EQ(p, back) << x << "," << y;
    }
}

TEST_F(ArtTiles, CodesWithoutATileDrawNothing) {
  MemoryImage dest;
  dest.Create(8, 8);
  Graphics g(&dest);
  // True while each of the 64 pixels is still zero, as in a new image.
  auto blank = [&] {
    for (int i = 0; i < 64; ++i)
      if (dest.GetBits()[i] != 0)
        return false;
    return true;
  };
  DrawArtTile(&g, 8, 0, 0, 0); // nothing built yet
  EXPECT_TRUE(blank());

  MakeTiles(3, 8, 4);
  BuildArtTileShades();
  // This is the value that a pair of zeros in the art text turns into.
  DrawArtTile(&g, 8, -1, 0, 0); // a cell without colour
  // Three shades of 8 * 4 cells give 96 tiles, with codes 0 to 95.
  DrawArtTile(&g, 8, 96, 0, 0); // beyond the last cell
  DrawArtTile(nullptr, 8, 0, 0, 0);
  EXPECT_TRUE(blank());

  ReleaseArtTileShades();
  EXPECT_TRUE(ArtTileShades.empty());
  EXPECT_NE(ImageTable[u"ArtTiles"], nullptr); // belongs to the image table
  // After the release there is no list to pick from, although the tile image is still in its
  // table.
  DrawArtTile(&g, 8, 0, 0, 0);
  EXPECT_TRUE(blank());
}

TEST_F(ArtTiles, NothingIsBuiltWithoutTilesOrCounts) {
  struct Case {
    bool tiles;
    int shades, colors, palettes;
  } cases[] = {{false, 3, 8, 4}, {true, 0, 8, 4}, {true, -2, 8, 4}, {true, 3, 0, 4},
               {true, 3, 8, 0}};
  for (const auto& c : cases) {
    ReleaseAssets();
    // An image needs at least one column and one row, so a count of zero becomes 1 here; the two
    // lines below put the real counts back before the build.
    MakeTiles(c.shades, c.colors > 0 ? c.colors : 1, c.palettes > 0 ? c.palettes : 1);
    IntConstants[u"colors"] = c.colors;
    IntConstants[u"palettes"] = c.palettes;
    if (!c.tiles) {
      // The table holds a plain pointer, so the image is deleted by hand and the entry set to
      // null, or a later release would delete it twice.
      delete ImageTable[u"ArtTiles"];
      ImageTable[u"ArtTiles"] = nullptr;
    }
    BuildArtTileShades();
    EXPECT_TRUE(ArtTileShades.empty()) << c.tiles << " " << c.shades << " " << c.colors << " "
                                       << c.palettes;
    MemoryImage dest;
    dest.Create(4, 4);
    Graphics g(&dest);
    // With the usual counts code 4 would be shade 1 of cell 1. Here no shades were built, so the
    // pixel has to stay zero.
    DrawArtTile(&g, 4, 4, 0, 0);
    EXPECT_EQ(dest.GetBits()[0], 0u);
  }
}

} // namespace
