#pragma once
// Resources the game's code names directly, bound to process-wide variables once
// their resource group has loaded, and the shaded art tiles pictures are drawn from.

#include <vector>

namespace Lumo {

class Font;
class Graphics;
class Image;
class ResourceManager;

// Group "Init". Null (or 0) until bound.
extern Image* IMAGE_CUSTOM_DRAGGING;
extern Image* IMAGE_CUSTOM_HAND;
extern Image* IMAGE_CUSTOM_POINTER;
extern Image* IMAGE_CUSTOM_TEXT;
extern Image* IMAGE_TITLE_BACKGROUND;
extern int SOUND_BUTTON;
extern int SOUND_HIGHLIGHT;

// Group "TitleScreen".
extern Image* IMAGE_ENTER_NAME;
extern Image* IMAGE_ENTER_NAME_OK_DOWN;
extern Image* IMAGE_ENTER_NAME_OK_OVER;
extern Image* IMAGE_ENTER_NAME_OK_UP;
extern Image* IMAGE_GAME_LOGO;
extern Image* IMAGE_LOADER_BAR_BASE;
extern Image* IMAGE_LOADER_BAR_TOP;
extern Image* IMAGE_LOADING;
extern Image* IMAGE_LOGO_BALL;
extern Image* IMAGE_LOGO_CREATED_BY;
extern Image* IMAGE_LOGO_I;
extern Image* IMAGE_LOGO_L;
extern Image* IMAGE_LOGO_L_TILT;
extern Image* IMAGE_LOGO_O;
extern Image* IMAGE_LOGO_O_TILT;
extern Image* IMAGE_LOGO_R;
extern Image* IMAGE_LOGO_TRADEMARK;
extern Image* IMAGE_LOGO_TRAIL;
extern Image* IMAGE_LOGO_V;
extern Image* IMAGE_PLAY_GAME_DOWN;
extern Image* IMAGE_PLAY_GAME_OVER;
extern Image* IMAGE_PLAY_GAME_UP;
extern int SOUND_LOGO_BOUNCE;
extern int SOUND_LOGO_LAND;
extern int SOUND_LOGO_WHOOSH;

// Group "Game". The fonts belong to the resource manager.
extern Font* FONT_LARGE;
extern Font* FONT_MEDIUM_DARK;
extern Font* FONT_MEDIUM_LIGHT;
extern Font* FONT_MEDIUM_LIGHT_DOWN;
extern Font* FONT_MEDIUM_LIGHT_OVER;
extern Font* FONT_SMALL;

// Each binds its group's ids in order and stops at the first one the manager does
// not hold (those bound before stay set), answering false; the manager's error text
// then says which. The images stay alive in the manager until their group is deleted.
bool ExtractInitResources(ResourceManager* manager);
bool ExtractTitleScreenResources(ResourceManager* manager);
bool ExtractFontResources(ResourceManager* manager);
bool ExtractPellamOrinthResources(ResourceManager* manager); // binds nothing: true
// Nulls the variables of "TitleScreen", whose images go when that group is deleted.
void ClearTitleScreenResources();

// Entry 0 is ImageTable["ArtTiles"]; entries 1 on are darker copies owned here.
extern std::vector<Image*> ArtTileShades;
extern int ArtTileShadeCount; // IntConstants "shades"; 0 while nothing is built
extern int ArtTileColors;     // IntConstants "colors": cell columns of the art tiles
extern int ArtTilePalettes;   // IntConstants "palettes": their cell rows

// Once, after the data files have loaded. Builds nothing without "ArtTiles" or with
// a count below 1.
void BuildArtTileShades();
// One cell of a picture: art code = ((palette x colors) + colour) x shades + shade,
// drawn stretched into (column x size, row x size, size, size). Negative codes, and
// codes beyond the tiles, draw nothing.
void DrawArtTile(Graphics* g, int cellSize, int artCode, int column, int row);
// Deletes the darker copies (ArtTiles itself belongs to ImageTable) and empties the
// list, so later draws draw nothing.
void ReleaseArtTileShades();

} // namespace Lumo
