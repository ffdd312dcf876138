/*
 * Connects resource ids with global variables and prepares the darkened tile images that puzzle
 * pictures are drawn from. Each id list is expanded once into variable definitions and once into a
 * table of id and address, and Bind walks those tables to fill the variables from the resource
 * manager. BuildArtTileShades needs the constants and the tile image to be loaded; DrawArtTile
 * then picks a shade and a cell from the list it left, and draws nothing before the build or after
 * the release.
 */
#include "game/content/ResourceBinding.h"

#include <cstdint>
#include <span>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/ResourceManager.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

// The ids of each group, in the order they are bound.
#define INIT_IMAGES(X)                                                                             \
  X(IMAGE_CUSTOM_DRAGGING) X(IMAGE_CUSTOM_HAND) X(IMAGE_CUSTOM_POINTER) X(IMAGE_CUSTOM_TEXT)       \
  X(IMAGE_TITLE_BACKGROUND)
#define INIT_SOUNDS(X) X(SOUND_BUTTON) X(SOUND_HIGHLIGHT)
// A new id belongs in one of these lists, which gives it both its variable and its table entry;
// the header's extern declaration is written by hand.
#define TITLE_SCREEN_IMAGES(X)                                                                     \
  X(IMAGE_ENTER_NAME) X(IMAGE_ENTER_NAME_OK_DOWN) X(IMAGE_ENTER_NAME_OK_OVER)                      \
  X(IMAGE_ENTER_NAME_OK_UP) X(IMAGE_GAME_LOGO) X(IMAGE_LOADER_BAR_BASE) X(IMAGE_LOADER_BAR_TOP)    \
  X(IMAGE_LOADING) X(IMAGE_LOGO_BALL) X(IMAGE_LOGO_CREATED_BY) X(IMAGE_LOGO_I) X(IMAGE_LOGO_L)     \
  X(IMAGE_LOGO_L_TILT) X(IMAGE_LOGO_O) X(IMAGE_LOGO_O_TILT) X(IMAGE_LOGO_R)                        \
  X(IMAGE_LOGO_TRADEMARK) X(IMAGE_LOGO_TRAIL) X(IMAGE_LOGO_V) X(IMAGE_PLAY_GAME_DOWN)              \
  X(IMAGE_PLAY_GAME_OVER) X(IMAGE_PLAY_GAME_UP)
#define TITLE_SCREEN_SOUNDS(X) X(SOUND_LOGO_BOUNCE) X(SOUND_LOGO_LAND) X(SOUND_LOGO_WHOOSH)
#define GAME_FONTS(X)                                                                              \
  X(FONT_LARGE) X(FONT_MEDIUM_DARK) X(FONT_MEDIUM_LIGHT) X(FONT_MEDIUM_LIGHT_DOWN)                 \
  X(FONT_MEDIUM_LIGHT_OVER) X(FONT_SMALL)

#define DEFINE_IMAGE(name) Image* name = nullptr;
#define DEFINE_SOUND(name) int name = 0;
#define DEFINE_FONT(name) Font* name = nullptr;
// These expansions define the variables, null or 0 until their group is bound.
INIT_IMAGES(DEFINE_IMAGE)
INIT_SOUNDS(DEFINE_SOUND)
TITLE_SCREEN_IMAGES(DEFINE_IMAGE)
TITLE_SCREEN_SOUNDS(DEFINE_SOUND)
GAME_FONTS(DEFINE_FONT)
#undef DEFINE_IMAGE
#undef DEFINE_SOUND
#undef DEFINE_FONT

std::vector<Image*> ArtTileShades;
// May exceed the length of the list, since no copies are made without an application object;
// DrawArtTile therefore checks both.
int ArtTileShadeCount = 0;
int ArtTileColors = 0;
int ArtTilePalettes = 0;

namespace {

template <typename T> struct Binding {
  const char* id;
  T* slot;
};

// Makes the id text from the variable's own name, so FONT_SMALL is looked up as "FONT_SMALL" and
// the two must stay spelled alike.
#define BIND(name) {#name, &name},

const Binding<Image*> kInitImages[] = {INIT_IMAGES(BIND)};
const Binding<int> kInitSounds[] = {INIT_SOUNDS(BIND)};
const Binding<Image*> kTitleScreenImages[] = {TITLE_SCREEN_IMAGES(BIND)};
const Binding<int> kTitleScreenSounds[] = {TITLE_SCREEN_SOUNDS(BIND)};
const Binding<Font*> kGameFonts[] = {GAME_FONTS(BIND)};

#undef BIND

// Images, then sounds, then fonts, each stored as soon as it is found.
bool Bind(ResourceManager* manager, std::span<const Binding<Image*>> images,
          std::span<const Binding<int>> sounds, std::span<const Binding<Font*>> fonts) {
  if (!manager)
    return false;
  try {
    for (const auto& b : images)
      *b.slot = manager->GetImageThrow(b.id).GetImage(); // the manager keeps it alive
    for (const auto& b : sounds)
      *b.slot = manager->GetSoundThrow(b.id);
    for (const auto& b : fonts)
      *b.slot = manager->GetFontThrow(b.id);
  } catch (const ResourceManagerException&) {
    // Slots after the failing id keep the values they had. Exceptions of other types pass on to
    // the caller.
    return false;
  }
  return true;
}

} // namespace

bool ExtractInitResources(ResourceManager* manager) {
  return Bind(manager, kInitImages, kInitSounds, {});
}

bool ExtractTitleScreenResources(ResourceManager* manager) {
  return Bind(manager, kTitleScreenImages, kTitleScreenSounds, {});
}

bool ExtractFontResources(ResourceManager* manager) { return Bind(manager, {}, {}, kGameFonts); }

bool ExtractPellamOrinthResources(ResourceManager*) { return true; }

// Uses the same tables as the binding, so an id added to the list is cleared as well. It deletes
// nothing; it only keeps the variables from pointing at images that are gone.
void ClearTitleScreenResources() {
  for (const auto& b : kTitleScreenImages)
    *b.slot = nullptr;
  for (const auto& b : kTitleScreenSounds)
    *b.slot = 0;
}

void BuildArtTileShades() {
  // Frees the copies of an earlier build and zeroes the counts, so an early return below leaves
  // nothing drawable.
  ReleaseArtTileShades();
  int shades = IntConstants[u"shades"];
  int colors = IntConstants[u"colors"];
  int palettes = IntConstants[u"palettes"];
  Image* tiles = ImageTable[u"ArtTiles"];
  if (!tiles || shades < 1 || colors < 1 || palettes < 1)
    return; // nothing to draw from: every art tile then draws nothing
  tiles->mNumCols = colors;
  tiles->mNumRows = palettes;
  ArtTileShades.push_back(tiles);
  for (int i = 1; i < shades && gAppBase; ++i) {
    MemoryImage* copy = gAppBase->DuplicateImage(tiles);
    // Greys fall evenly from full brightness but stay above about half: with 4 shades, entries 1
    // to 3 get 223, 191 and 159. The 64-bit type keeps the doubling and the product with 255 from
    // overflowing.
    int64_t twice = 2 * int64_t(shades);
    int grey = int((twice - i) * 255 / twice);
    gAppBase->TintImage(copy, Color(grey, grey, grey));
    ArtTileShades.push_back(copy);
  }
  ArtTileShadeCount = shades;
  ArtTileColors = colors;
  ArtTilePalettes = palettes;
}

void DrawArtTile(Graphics* g, int cellSize, int artCode, int column, int row) {
  // The count check also protects the remainder and the division below from a zero divisor.
  if (!g || artCode < 0 || ArtTileShadeCount < 1)
    return;
  // The remainder selects the shade and the quotient the cell. With 4 shades and 5 colours, code
  // 30 is shade 2 of cell 7, which is palette 1, colour 2.
  size_t shade = size_t(artCode % ArtTileShadeCount);
  if (shade >= ArtTileShades.size())
    return;
  // A cell beyond the image's grid draws nothing.
  g->DrawImageCellStretched(ArtTileShades[shade],
                            Rect(column * cellSize, row * cellSize, cellSize, cellSize),
                            artCode / ArtTileShadeCount);
}

void ReleaseArtTileShades() {
  // Starts at 1 because entry 0 is the table's own image, not a copy made here.
  for (size_t i = 1; i < ArtTileShades.size(); ++i)
    delete ArtTileShades[i];
  ArtTileShades.clear();
  ArtTileShadeCount = 0;
  ArtTileColors = 0;
  ArtTilePalettes = 0;
}

} // namespace Lumo
