// The generated data folder, read the way the program reads it: main.pak through the
// archive layer, the manifest through the resource manager and the game's binders,
// the data files through the game's readers, the sounds and music through the real
// decoders. Then what the game's code looks up must be there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Common.h"
#include "core/PakInterface.h"
#include "core/ResourceManager.h"
#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/ContentServices.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/screens/LevelStatusMenu.h"
#include "game/play/LineSolver.h"
#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/ImageLib.h"
#include "graphics/SharedImage.h"
#include "platform/bass/StreamDecoder.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/SoundFatal.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// The tables are keyed by UTF-16 text, so the plain names in the lists below are widened with this
// before a lookup.
std::u16string W(const std::string& s) { return StringToWString(s); }

// Images decoded for real, into DirectDraw images without a display.
DDImage* DecodeImage(const std::string& path, bool commit) {
  // The decoder's own image is freed on return. The new DDImage passes to the caller, who must
  // delete it, and a file that cannot be decoded gives null.
  std::unique_ptr<ImageLib::Image> file(ImageLib::ReadImageFile(path, true));
  if (!file)
    return nullptr;
  auto* image = new DDImage(nullptr);
  image->mFilePath = path;
  image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
  return image;
}

// Serves images and sounds to the resource manager. It owns the shared images and deletes them in
// its destructor, so it must outlive the manager and its handles. The test declares it before the
// manager for that reason.
class ManagerServices : public ResourceServices {
public:
  explicit ManagerServices(SoundManager* sounds) : mSounds(sounds) {}
  ~ManagerServices() override {
    for (auto& entry : mImages)
      delete entry.second.mImage;
  }
  SharedImageHandle AcquireSharedImage(const std::string& file, const std::string& variant,
                                       bool* isNew) override {
    // The key is upper-cased, so the same file asked for in another spelling finds the first
    // entry. Decoding happens only on insertion. A file that failed to decode keeps its entry with
    // a null image, and later requests get that null with isNew false.
    auto [itr, inserted] = mImages.try_emplace({StringToUpper(file), StringToUpper(variant)});
    if (isNew)
      *isNew = inserted;
    if (inserted)
      itr->second.mImage = DecodeImage(file, false);
    SharedImageHandle handle;
    handle = &itr->second;
    return handle;
  }
  DDImage* LoadImageFile(const std::string& path, bool commit) override { return DecodeImage(path, commit); }
  SoundManager* GetSoundManager() override { return mSounds; }

  SharedImageMap mImages;
  SoundManager* mSounds;
};

// Gives the data readers what they ask of the program. Loading steps are counted and data errors
// collected as text, so that a test can judge both after the reading.
class ReaderServices : public ContentServices {
public:
  ReaderServices(SoundManager* sounds, MusicInterface* music) : mSounds(sounds), mMusic(music) {}
  Image* LoadImageFile(const std::string& path, bool commit) override { return DecodeImage(path, commit); }
  SoundManager* GetSoundManager() override { return mSounds; }
  MusicInterface* GetMusicInterface() override { return mMusic; }
  void AdvanceLoadingProgress() override { ++mProgress; }
  void ShowDataError(const std::u16string& text) override { mErrors.push_back(WStringToString(text)); }

  SoundManager* mSounds;
  MusicInterface* mMusic;
  int mProgress = 0;
  std::vector<std::string> mErrors;
};

// The archive is mapped once for the whole run, as the program does at start.
PakInterface& Archive() {
  // The static inside the function runs the lambda on the first call alone, so the archive is
  // added once however many tests ask for it.
  static PakInterface* pak = [] {
    PakInterface* p = GetPakInterface();
    p->AddPakFile(std::string(LUMO_GAME_DIR) + "/main.pak");
    return p;
  }();
  return *pak;
}

class GeneratedData : public ::testing::Test {
protected:
  // A failure here stops the suite early with one clear message, before the tests fail one by one
  // on missing files.
  static void SetUpTestSuite() { ASSERT_GT(Archive().GetEntryCount(), 100u) << "main.pak did not map"; }

  // The order matters: the host is in place before the sound and music objects are built, the
  // reader takes pointers to both, and it is published through SetContentServices last.
  void SetUp() override {
    auto host = std::make_unique<FakeHost>();
    mOldHost = SetHost(std::move(host));
    ClearLibrarySwitches();
    SetSoundExitHook([](int) {});
    // A working folder without loose files: everything must come from main.pak.
    mOldDir = std::filesystem::current_path();
    std::filesystem::current_path(mDir.Path());
    // The window handle is just a value that is not null. No window stands behind it.
    mSounds = std::make_unique<DSoundManager>(reinterpret_cast<HWND>(uintptr_t{1}), false);
    mMusic = std::make_unique<BassMusicInterface>(nullptr);
    mReader = std::make_unique<ReaderServices>(mSounds.get(), mMusic.get());
    SetContentServices(mReader.get());
  }
  // Undoes SetUp from the far end: the assets go while the sound and music objects still exist,
  // the services pointer is cleared before its object is deleted, and the working folder is left
  // before mDir is destroyed.
  void TearDown() override {
    ReleaseAssets();
    SetContentServices(nullptr);
    mReader.reset();
    mMusic.reset();
    mSounds.reset();
    std::filesystem::current_path(mOldDir);
    SetSoundExitHook(nullptr);
    ClearLibrarySwitches();
    SetHost(std::move(mOldHost));
  }

  // Every data file, in the order the loading thread reads them.
  void ReadDataFiles() {
    // The tables are global and outlive a test, so they are emptied before reading, and counts
    // taken later belong to this reading alone. The reader objects below are dropped at once,
    // because what they read stays in the tables.
    IntConstants.clear();
    DoubleConstants.clear();
    ColorConstants.clear();
    AnimationTable.clear();
    LocalizedText.clear();
    Credits.clear();
    PuzzleNames.clear();
    GridRulesTable.clear();
    for (auto& mode : PuzzleTable)
      mode.clear();
    for (auto& mode : SetTable)
      mode.clear();
    { Assets assets(false); }
    { Constants constants; }
    { AnimationStats animations(false); }
    { PuzzleStats puzzles; }
    { SetStats sets; }
    { GameStats game; }
    { Localization texts; }
  }

  LumoTest::TempDir mDir;
  std::filesystem::path mOldDir;
  std::unique_ptr<Host> mOldHost;
  std::unique_ptr<DSoundManager> mSounds;
  std::unique_ptr<BassMusicInterface> mMusic;
  std::unique_ptr<ReaderServices> mReader;
};

TEST_F(GeneratedData, EveryManifestGroupLoadsAndTheGameBindsItsResources) {
  ManagerServices services(mSounds.get());
  ResourceManager manager(nullptr, &services);
  // Parsing comes first, then the loading of the groups, then the Extract calls, which bind the
  // loaded resources to the game's global image and font pointers used below.
  ASSERT_TRUE(manager.ParseResourcesFile("properties\\resources.xml")) << manager.GetErrorText();
  for (const char* group : {"Init", "TitleScreen", "Game", "PellamOrinth"}) {
    EXPECT_TRUE(manager.LoadResources(group)) << group << ": " << manager.GetErrorText();
  }
  EXPECT_GT(manager.GetNumResources("Game"), 0);
  EXPECT_TRUE(ExtractInitResources(&manager)) << manager.GetErrorText();
  EXPECT_TRUE(ExtractTitleScreenResources(&manager)) << manager.GetErrorText();
  EXPECT_TRUE(ExtractFontResources(&manager)) << manager.GetErrorText();
  EXPECT_TRUE(ExtractPellamOrinthResources(&manager));

  // The title screen's geometry: the ball has its three frames side by side, the
  // trail reaches past x 408, the name popup holds its edit field.
  ASSERT_NE(IMAGE_LOGO_BALL, nullptr);
  // The frames are square: with a height of 40 the strip must be 120 wide.
  EXPECT_EQ(IMAGE_LOGO_BALL->GetWidth(), 3 * IMAGE_LOGO_BALL->GetHeight());
  ASSERT_NE(IMAGE_LOGO_TRAIL, nullptr);
  EXPECT_GT(IMAGE_LOGO_TRAIL->GetWidth(), 420);
  ASSERT_NE(IMAGE_ENTER_NAME, nullptr);
  EXPECT_GE(IMAGE_ENTER_NAME->GetWidth(), 320);
  EXPECT_GE(IMAGE_ENTER_NAME->GetHeight(), 100);

  // Every font measures text, Latin-1 letters included, and the pressed font is
  // the lit one moved, not a different size.
  for (Font* font : {FONT_LARGE, FONT_MEDIUM_DARK, FONT_MEDIUM_LIGHT, FONT_MEDIUM_LIGHT_DOWN,
                     FONT_MEDIUM_LIGHT_OVER, FONT_SMALL}) {
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->StringWidth(u"Pellam Orinth"), 40);
    EXPECT_GT(font->CharWidth(u'\u00E9'), 0);
    EXPECT_GT(font->GetHeight(), 8);
  }
  EXPECT_EQ(FONT_MEDIUM_LIGHT->StringWidth(u"Play"), FONT_MEDIUM_LIGHT_DOWN->StringWidth(u"Play"));

  // A font's height holds its descenders and edge: boxes of text are that high, and
  // what hangs below is cut off.
  for (Font* font : {FONT_LARGE, FONT_MEDIUM_DARK, FONT_MEDIUM_LIGHT, FONT_SMALL}) {
    // The canvas is twice as high as the font, so that ink below the font's height is seen and not
    // clipped away. The 20 extra columns leave room on both sides of text drawn at x 10.
    const int h = font->GetHeight(), w = font->StringWidth(u"gjpqy") + 20;
    MemoryImage ink;
    ink.Create(w, 2 * h);
    std::fill(ink.GetBits(), ink.GetBits() + w * 2 * h, 0u);
    {
      // The inner scope ends the drawing object before the pixels are read.
      Graphics g(&ink);
      g.SetFont(font);
      g.SetColor(Color(255, 255, 255, 255));
      g.DrawString(u"gjpqy", 10, font->GetAscent());
    }
    // Rows are scanned from the top, so the last assignment is the lowest row with ink. With a
    // height of 20 and an ascent of 15 it has to lie in rows 16 to 19. A canvas without ink leaves
    // -1 and fails the first check.
    int lowest = -1;
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < w; ++x)
        if (ink.GetBits()[y * w + x] >> 24)
          lowest = y;
    EXPECT_GT(lowest, font->GetAscent()) << "height " << h;
    EXPECT_LT(lowest, h) << "ascent " << font->GetAscent();
  }

  // Drawn for real, the lit font shows light letters inside a dark edge, and the
  // text lies where it was measured.
  MemoryImage canvas;
  canvas.Create(300, 60);
  std::fill(canvas.GetBits(), canvas.GetBits() + 300 * 60, 0u);
  {
    Graphics g(&canvas);
    g.SetFont(FONT_MEDIUM_LIGHT);
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawString(u"Pellam Orinth", 10, 40);
  }
  const int width = FONT_MEDIUM_LIGHT->StringWidth(u"Pellam Orinth");
  int light = 0, dark = 0, outside = 0;
  const uint32_t* bits = canvas.GetBits();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = bits[y * 300 + x];
      // Half-transparent pixels at the rim of the letters have mixed colours and are not judged.
      if ((p >> 24) < 200)
        continue;
      const int red = int((p >> 16) & 255);
      // Red above 220 counts as letter and below 120 as edge. Values between belong to neither, so
      // blended pixels cannot help either count.
      light += red > 220;
      dark += red < 120;
      // The text starts at x 10 and may spill four pixels on either side for its edge. At a
      // measured width of 120, opaque pixels are allowed from x 6 to x 134.
      outside += x < 6 || x > 10 + width + 4;
    }
  EXPECT_GT(light, 100);
  EXPECT_GT(dark, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(FONT_LARGE->GetHeight(), FONT_SMALL->GetHeight());
  // The title screen's global pointers are cleared while the manager that loaded their resources
  // still exists.
  ClearTitleScreenResources();
}

TEST_F(GeneratedData, TheDataFilesReadCleanlyAndEveryAssetLoads) {
  int expectedSteps = 0;
  {
    // Built with true, Assets gives the number of its elements, which is the least number of
    // progress steps the reading below has to report.
    Assets counting(true);
    expectedSteps = counting.mElementCount;
  }
  ReadDataFiles();
  // The text after the check is evaluated only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(mReader->mErrors.empty()) << mReader->mErrors.front();
  EXPECT_GE(mReader->mProgress, expectedSteps);

  for (const auto& [name, image] : ImageTable)
    EXPECT_NE(image, nullptr) << WStringToString(name);
  // A negative id marks a sound or track that did not load.
  for (const auto* table : {&SoundTable, &SoundLoopTable, &MusicTable})
    for (const auto& [name, id] : *table)
      EXPECT_GE(id, 0) << WStringToString(name);
  EXPECT_GE(MusicTable.size(), 3u);
  // The puzzles and the sets come from different readers, and both modes must have the same number
  // of sets in each.
  EXPECT_EQ(GetSetCount(0), int(PuzzleTable[0].size()));
  EXPECT_EQ(GetSetCount(1), int(PuzzleTable[1].size()));
  EXPECT_GE(GetSetCount(0), 2);
  EXPECT_GE(GetSetCount(1), 1);
}

// Names the game's code itself builds or looks up.
TEST_F(GeneratedData, EverythingTheGameLooksUpIsThere) {
  ReadDataFiles();

  std::vector<std::string> images = {
      "ArtTiles", "GridNumbers", "hud_box", "time_placard", "brushcursor_button", "shovelcursor_button",
      "brushcursor", "shovelcursor", "cursor_buttonoutline", "hint", "sand_sparkle", "jar_back", "jar_sand",
      "jar_cork", "jar_front", "dynamite", "dynamite_fuse", "SandCoinUp", "SandCoinDown", "SandCoinOver",
      "Background", "ProfileBackdrop", "ProfileButtonUp", "ProfileButtonDown", "ProfileButtonOver",
      "ScrollButtonEnd", "ScrollButtonMiddle", "ScrollButtonEndDisabled", "ScrollButtonMiddleDisabled",
      "Slider", "Slider_Thumb", "Checkbox", "Checkbox_checked", "Checkbox_hover", "Checkbox_Checked_hover",
      "Dialog", "credits_plate", "pause_plate", "iris", "map", "plane", "plane_trail", "country_marker", "IMAGE_TITLE_BACKGROUND"};
  // Gives names such as ButtonUp and ProfileButtonOkUp, for the four states of both buttons.
  for (const char* state : {"Up", "Down", "Over", "Disabled"}) {
    images.push_back(std::string("Button") + state);
    images.push_back(std::string("ProfileButtonOk") + state);
  }
  // The sizes are taken from the puzzles themselves, so pictures are demanded for exactly the grid
  // sizes in use.
  std::set<int> sizes;
  for (const auto& mode : PuzzleTable)
    for (const auto& set : mode)
      for (const PuzzleInfo& puzzle : set)
        sizes.insert(int(puzzle.mTiles.size()));
  // Nine names for a size: for 5 they start with Grid5, Grid5Highlight and Grid5HighlightX.
  for (int n : sizes)
    for (const char* format : {"Grid%d", "Grid%dHighlight", "Grid%dHighlightX", "SmallGrid%d", "Globe%d",
                               "Hole%d", "CrackedGlobe%d", "SolidSand%d", "HoleSand%d"})
      images.push_back(StrFormat(format, n));
  // count() is used because looking up with brackets would add the missing name to the table and
  // hide the gap.
  for (const std::string& name : images)
    EXPECT_EQ(ImageTable.count(W(name)), 1u) << name;

  for (const char* name : {"BeatPuzzle", "beep", "Highlight", "airplane", "RevealPuzzle"})
    EXPECT_EQ(SoundTable.count(W(name)), 1u) << name;

  for (const char* tag : {"shades", "colors", "palettes", "trail_delay", "trail_range", "new_puzzle_sparkle_time",
                          "max_hints", "starting_hints", "puzzles_without_shovel", "puzzles_without_hints",
                          "tutorials", "art_reveal_speed", "jar_fill_speed", "jar_empty_speed",
                          "jar_sand_frames", "sets_before_extra_puzzles", "main_menu_button_delay",
                          "main_menu_button_speed", "puzzle_select_button_flash_speed", "max_intro_set",
                          "max_intro_puzzle", "justification", "puzzles_with_journal"})
    EXPECT_EQ(IntConstants.count(W(tag)), 1u) << tag;
  for (const char* tag : {"explosion_grid_speed_horiz", "explosion_grid_speed_vert", "explosion_grid_spring_horiz",
                          "explosion_grid_spring_vert", "explosion_grid_dampening", "dynamite_wick_fraction",
                          "hint_reveal_speed", "plane_speed"})
    EXPECT_EQ(DoubleConstants.count(W(tag)), 1u) << tag;
  for (const char* tag : {"highlight_color", "medium_light", "medium_light_hover", "medium_light2",
                          "medium_light2_hover", "medium_dark", "large", "not_you_link", "not_you_link_highlight"})
    EXPECT_EQ(ColorConstants.count(W(tag)), 1u) << tag;

  // Texts of the screens, and the formats the code fills (their conversions must
  // match what it passes).
  for (const char* key :
       {"paused", "welcome", "not_you", "select_profile", "enter_name_menu", "no_profile", "enter_name", "mistakes",
        "menu_play_game", "menu_extra_puzzles", "menu_tips", "menu_credits", "menu_options", "menu_quit",
        "player_select_cancel", "player_select_delete", "player_select_play", "player_select_ok", "options_title",
        "music_volume", "sound_volume", "3d_mode", "full_screen", "custom_cursors", "disable_tips", "toggle_mode",
        "options_close", "options_quit_game", "options_return_to_game", "playing_options_menu", "credits_back",
        "credits_title", "credits_disclaimer", "unsolved_puzzle_preview", "choose_puzzle_prefix",
        "puzzle_select_set", "puzzle_select_map", "puzzle_select_quit", "extra_sets_quit", "delete_title",
        "delete_confirm", "delete_cancel", "quit_title", "quit_text", "quit_confirm", "quit_cancel",
        "quit_to_puzzleselect_title", "quit_to_puzzleselect_text", "quit_to_puzzleselect_confirm",
        "quit_to_puzzleselect_cancel", "notice_button", "tutorial_ok", "map_back", "mistake_title", "mistake_text",
        "hint_intro_title", "hint_intro_text", "incorrect_tile_title", "incorrect_tile_text", "blank_tile_title",
        "blank_tile_text", "3d_recommended", "3d_recommended_msg", "3d_not_supported", "3d_not_supported_msg",
        "no_windowed_mode", "no_windowed_mode_msg", "completed_extra_puzzle_set_title",
        "completed_extra_puzzle_set_text", "completed_final_extra_puzzle_set_title",
        "completed_final_extra_puzzle_set_text", "unlocked_extra_puzzles_title", "unlocked_extra_puzzles_text"})
    EXPECT_FALSE(LocalizedText[W(key)].empty()) << key;
  // The second text is what remains when everything except the conversions is taken out, in order.
  // A text may put words around them but may not drop, add or swap one.
  const std::pair<const char*, const char*> formats[] = {
      {"puzzle", "%s"}, {"time", "%d%02d"}, {"elapsed_time", "%d%02d"}, {"delete_text", "%s"},
      {"extra_set_number", "%d"}, {"extra_set_dim", "%d%d"}, {"extra_set_num_puzzles", "%d"},
      {"complete_puzzle_id", "%s"}, {"complete_time", "%d%02d"}, {"complete_mistakes", "%d"},
      {"complete_hints", "%d"}};
  for (const auto& [key, conversions] : formats) {
    const std::string text = WStringToString(LocalizedText[W(key)]);
    std::string found;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '%') {
        // A conversion runs from its percent sign to the next d, s or percent sign. From "%d:%02d"
        // the pieces "%d" and "%02d" are joined to "%d%02d". A doubled percent sign is collected
        // too, so a text holding one would not match.
        size_t end = text.find_first_of("ds%", i + 1);
        found += text.substr(i, end - i + 1);
        i = end;
      }
    EXPECT_EQ(found, conversions) << key << ": " << text;
  }
  EXPECT_FALSE(Credits.empty());

  // Values the game divides by or counts with.
  for (const char* tag : {"shades", "colors", "palettes", "trail_delay", "trail_range", "art_reveal_speed",
                          "jar_sand_frames", "max_hints"})
    EXPECT_GE(IntConstants[W(tag)], 1) << tag;
  // The start must not give more hints than the maximum, and the extra puzzles must not wait for
  // more sets than the main game has.
  EXPECT_LE(IntConstants[u"starting_hints"], IntConstants[u"max_hints"]);
  EXPECT_LE(IntConstants[u"sets_before_extra_puzzles"], GetSetCount(0));
  // The number of different tile codes. With 4 shades, 5 colors and 2 palettes it would be 40, and
  // the art cells checked further down would have to stay below 40.
  const int codes = IntConstants[u"shades"] * IntConstants[u"colors"] * IntConstants[u"palettes"];
  ASSERT_NE(ImageTable[u"ArtTiles"], nullptr);
  // The colors share the width of the sheet and the palettes its height. A remainder would mean
  // that the tiles are not a whole number of pixels.
  EXPECT_EQ(ImageTable[u"ArtTiles"]->GetWidth() % IntConstants[u"colors"], 0);
  EXPECT_EQ(ImageTable[u"ArtTiles"]->GetHeight() % IntConstants[u"palettes"], 0);

  // Grid pictures: the highlight is one cell wide and the frame holds N cells and
  // its 2-pixel edge; the clue numbers are 20 x 12 cells no larger than a cell.
  const Image* numbers = ImageTable[u"GridNumbers"];
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->GetWidth() % 20, 0);
  EXPECT_EQ(numbers->GetHeight() % 12, 0);
  for (int n : sizes) {
    const Image* highlight = ImageTable[W(StrFormat("Grid%dHighlight", n))];
    const Image* frame = ImageTable[W(StrFormat("Grid%d", n))];
    const Image* small = ImageTable[W(StrFormat("SmallGrid%d", n))];
    ASSERT_TRUE(highlight && frame && small) << n;
    // The cell size is read from the highlight picture and the others are held against it. With 10
    // cells of 24 pixels the frame must be 10 * 24 + 4 = 244 wide, the 4 being the edge on both
    // sides.
    const int cell = highlight->GetWidth();
    EXPECT_EQ(frame->GetWidth(), n * cell + 4) << n;
    EXPECT_LE(numbers->GetWidth() / 20, cell) << n;
    // Each number of this size is whole in its cell, as tall as the others, readable,
    // and clear of its neighbours a grid cell away on both sides.
    auto* pixels = dynamic_cast<MemoryImage*>(const_cast<Image*>(numbers));
    ASSERT_NE(pixels, nullptr);
    const int cw = numbers->GetWidth() / 20, ch = numbers->GetHeight() / 12;
    for (int style = 0; style < 3; ++style) {
      // A grid size has three rows in the sheet, one for each style: size 5 uses rows 0 to 2, size
      // 10 rows 3 to 5, size 15 rows 6 to 8 and size 20 rows 9 to 11, which fills the 12 rows.
      const int row = 3 * (n / 5) - 3 + style;
      int shortest = ch, tallest = 0;
      for (int len = 1; len <= 20; ++len) {
        // The box starts inside out, so that the first inked pixel sets all four sides. An empty
        // cell leaves x1 at -1, which the assertion below catches before the sizes are worked out.
        int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x)
            if (pixels->GetBits()[(row * ch + y) * numbers->GetWidth() + (len - 1) * cw + x] >> 24) {
              // The pixel tested is in row row * ch + y and column (len - 1) * cw + x of the
              // sheet, so number 1 is in the first column. Any alpha above zero counts as ink.
              x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        const std::string what = std::to_string(n) + " style " + std::to_string(style) + " number " + std::to_string(len);
        ASSERT_GE(x1, 0) << what;
        // Ink on the outermost pixels of the cell would mean that the number may be cut off there.
        EXPECT_TRUE(x0 > 0 && y0 > 0 && x1 < cw - 1 && y1 < ch - 1) << what;
        // Two pixels less than the grid cell: in a cell of 18 a number may be 16 wide and 16 high.
        EXPECT_LE(x1 - x0 + 1, cell - 2) << what;
        EXPECT_LE(y1 - y0 + 1, cell - 2) << what;
        shortest = std::min(shortest, y1 - y0 + 1);
        tallest = std::max(tallest, y1 - y0 + 1);
      }
      // Size 20 has the smallest cells, so its numbers may be 8 pixels high where the others need
      // 10. Within one style the heights may differ by one pixel.
      EXPECT_GE(shortest, n == 20 ? 8 : 10) << n;
      EXPECT_LE(tallest - shortest, 1) << n;
    }
    EXPECT_EQ(small->GetWidth() % n, 0) << n;
    const GridRules& rules = GetGridRules(n);
    EXPECT_GE(rules.mHints, 1) << n;
    EXPECT_GE(rules.mMistakes, 1) << n;
  }

  // Sets: both files agree, groups add up, music is known, texts exist.
  for (int mode = 0; mode < 2; ++mode)
    for (int s = 0; s < GetSetCount(mode); ++s) {
      const SetInfo& set = GetSetInfo(mode, s);
      const auto& puzzles = GetPuzzleList(mode, s);
      // A group sum that differs from the number of puzzles would leave puzzles outside the groups
      // or groups without puzzles.
      int grouped = 0;
      for (int g : set.mGroupSizes)
        grouped += g;
      EXPECT_EQ(grouped, int(puzzles.size())) << WStringToString(set.mName);
      EXPECT_FALSE(set.mMusicIds.empty());
      // The names are kept apart from the puzzles under the set's name, so the two counts can
      // drift apart when one source changes.
      EXPECT_EQ(PuzzleNames[set.mName].mPuzzleNames.size(), puzzles.size()) << WStringToString(set.mName);
      // The titles of the main game's sets are checked in the journey test further down.
      if (mode == 1) {
        EXPECT_FALSE(LocalizedText[u"set_" + set.mName].empty()) << WStringToString(set.mName);
      }
      for (const PuzzleInfo& puzzle : puzzles) {
        // The label is found by number: difficulty 2 needs the text difficulty2.
        EXPECT_FALSE(LocalizedText[W(StrFormat("difficulty%d", puzzle.mDifficulty))].empty());
        // The picture has a colour exactly on the solid cells, and every code is a tile.
        ASSERT_EQ(puzzle.mArt.size(), puzzle.mTiles.size());
        for (size_t x = 0; x < puzzle.mTiles.size(); ++x)
          for (size_t y = 0; y < puzzle.mTiles[x].size(); ++y) {
            // A negative art code means no colour. The check compares two truths, so it fails for
            // a coloured hole as well as for a solid cell without colour.
            const int art = puzzle.mArt[x][y];
            EXPECT_EQ(art >= 0, puzzle.mTiles[x][y] != 0) << WStringToString(puzzle.mName);
            EXPECT_LT(art, codes);
          }
      }
    }
  for (int id : {GameMusic.mMainMenu, GameMusic.mPuzzleSelect, GameMusic.mMap, GameMusic.mExtraPuzzles})
    EXPECT_GE(id, 0);
}

TEST_F(GeneratedData, EveryPuzzleHasExactlyOneSolutionByLines) {
  ReadDataFiles();
  int puzzles = 0;
  std::set<int> sizes;
  for (const auto& mode : PuzzleTable)
    for (const auto& set : mode)
      for (const PuzzleInfo& puzzle : set) {
        ++puzzles;
        sizes.insert(int(puzzle.mTiles.size()));
        // Being solved is not enough, the cells found must also be the puzzle's own picture. The
        // result is asserted first, so the cells are compared only for a solved grid.
        const GridSolution solution = SolvePuzzle(puzzle.mTiles);
        ASSERT_EQ(solution.mResult, SolveResult::Solved) << WStringToString(puzzle.mName);
        for (size_t x = 0; x < puzzle.mTiles.size(); ++x)
          for (size_t y = 0; y < puzzle.mTiles.size(); ++y)
            EXPECT_EQ(solution.mCells[x][y] == LineCell::Filled, puzzle.mTiles[x][y] != 0);
      }
  // An empty table would pass the loop above without a single check, so a least number is required
  // along with the four sizes.
  EXPECT_GE(puzzles, 8);
  EXPECT_EQ(sizes, (std::set<int>{5, 10, 15, 20}));
}

// A script's commands with every "load" replaced by what it loads.
std::vector<ScriptCommand> Expanded(const std::u16string& name, int depth = 0) {
  // Loaded commands take the place of the load, so the order is kept: a script of x, load B, y
  // with B holding p and q gives x, p, q, y. An unknown name gives an empty list. The depth limit
  // ends scripts that load one another in a circle.
  std::vector<ScriptCommand> out;
  if (depth > 8 || !AnimationTable.count(name))
    return out;
  for (const ScriptCommand& command : AnimationTable[name].mCommands) {
    auto tag = command.find(u"tag");
    auto animation = command.find(u"animation");
    // A load that names no animation is kept as an ordinary command.
    if (tag != command.end() && tag->second == u"load" && animation != command.end()) {
      auto inner = Expanded(animation->second, depth + 1);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(command);
    }
  }
  return out;
}

// A missing attribute and an empty one look the same to the callers, who test just for empty text.
std::u16string Get(const ScriptCommand& command, const char16_t* key) {
  auto it = command.find(key);
  return it == command.end() ? u"" : it->second;
}

// A multiset keeps repeats, so count() tells how often a tag occurs and a check can ask for
// exactly one. A command without a tag is counted under the empty text.
std::multiset<std::u16string> Tags(const std::vector<ScriptCommand>& commands) {
  std::multiset<std::u16string> tags;
  for (const ScriptCommand& command : commands)
    tags.insert(Get(command, u"tag"));
  return tags;
}

// Every name a script uses is in the tables, and every script the game runs exists
// and keeps the contract its screen relies on.
TEST_F(GeneratedData, TheScriptsNameOnlyWhatExistsAndDoWhatTheirScreensNeed) {
  ReadDataFiles();
  // Words a script may write where an image or a text is expected, although no table holds them.
  // The image and text checks below let them through.
  const std::set<std::u16string> parameters = {
      u"delay", u"image", u"x", u"y", u"frame", u"source-x", u"source-y", u"target-x", u"target-y",
      u"puzzle_name", u"puzzle_id", u"puzzle_difficulty", u"puzzle_dim", u"puzzle_time", u"puzzle_mistakes",
      u"puzzle_hints", u"puzzle_info", u"set_backdrop"};
  const std::set<std::u16string> hostLabels = {u"ok", u"popup", u"add-button"};
  std::vector<std::u16string> scripts;
  for (const auto& [name, script] : AnimationTable)
    scripts.push_back(name);
  EXPECT_GE(scripts.size(), 30u);
  for (const std::u16string& name : scripts)
    for (const ScriptCommand& command : AnimationTable[name].mCommands) {
      // The commands are taken as written and not expanded. A loaded script is checked under its
      // own name, and the load itself is checked for its target.
      const std::u16string tag = Get(command, u"tag");
      const std::string where = WStringToString(name + u": " + tag);
      const std::u16string image = Get(command, u"image");
      if (!image.empty() && !parameters.count(image)) {
        EXPECT_EQ(ImageTable.count(image), 1u) << where << " " << WStringToString(image);
      }
      if (tag == u"sound") {
        EXPECT_EQ(SoundTable.count(Get(command, u"name")), 1u) << where;
      }
      if (tag == u"start-soundloop" || tag == u"stop-soundloop") {
        EXPECT_EQ(SoundLoopTable.count(Get(command, u"name")), 1u) << where;
      }
      if (tag == u"load" || tag == u"play") {
        EXPECT_EQ(AnimationTable.count(Get(command, u"animation")), 1u) << where;
      }
      // A button is named by its stem, so the picture to look for is the stem with Up added.
      if (tag == u"use") {
        EXPECT_EQ(ImageTable.count(Get(command, u"button") + u"Up"), 1u) << where;
      }
      const std::u16string text = Get(command, u"text");
      // With lookup set to false the text is meant literally and needs no entry in the table.
      if (!text.empty() && Get(command, u"lookup") != u"false" && !parameters.count(text)) {
        EXPECT_FALSE(LocalizedText[text].empty()) << where << " " << WStringToString(text);
      }
      const std::u16string label = Get(command, u"label");
      if (!label.empty()) {
        EXPECT_FALSE(LocalizedText[label].empty()) << where << " " << WStringToString(label);
      }
      // A text box is put together from three pictures: a style named x needs textbox_x_left,
      // textbox_x_middle and textbox_x_right.
      const std::u16string style = Get(command, u"textbox");
      if (!style.empty()) {
        for (const char16_t* part : {u"_left", u"_middle", u"_right"})
          EXPECT_EQ(ImageTable.count(u"textbox_" + style + part), 1u) << where;
      }
    }

  for (const char16_t* name : {u"tile_solid", u"tile_hole", u"tile_invalid_hole", u"tile_invalid_solid",
                               u"init_hole", u"intro_number"}) {
    // The list is expanded first, so that a persist standing at the end of a loaded script counts
    // too. It has to be the last command, and back() needs a list that is not empty.
    auto commands = Expanded(name);
    ASSERT_FALSE(commands.empty()) << WStringToString(name);
    EXPECT_EQ(Get(commands.back(), u"tag"), u"persist") << WStringToString(name);
  }
  for (const char16_t* name : {u"sand_solid", u"sand_hole", u"sand_invalid_hole", u"sand_invalid_solid", u"trail",
                               u"revealed_tile", u"incorrectly_revealed_hole", u"incorrectly_revealed_tile",
                               u"construct_hint_icon", u"explosion", u"default_play", u"select_set"}) {
    // One persist or start-loop anywhere in these scripts, loaded parts included, would keep them
    // from ending.
    auto tags = Tags(Expanded(name));
    EXPECT_FALSE(tags.empty()) << WStringToString(name);
    EXPECT_EQ(tags.count(u"persist") + tags.count(u"start-loop"), 0u) << WStringToString(name) << " must end";
  }
  for (const char16_t* name : {u"revealed_tile", u"incorrectly_revealed_hole", u"construct_hint_icon"})
    EXPECT_EQ(Tags(Expanded(name)).count(u"trail"), 1u) << WStringToString(name);
  auto explosion = Expanded(u"explosion");
  // Its position and number do not matter here. The script just has to send the explode message at
  // some point.
  EXPECT_TRUE(std::any_of(explosion.begin(), explosion.end(), [](const ScriptCommand& c) {
    return Get(c, u"tag") == u"signal" && Get(c, u"message") == u"explode";
  }));
  // Exactly one of each is wanted, so a step that is repeated fails just like one that is missing.
  auto intro = Tags(Expanded(u"play_intro"));
  for (const char16_t* tag : {u"show-grid", u"show-numbers", u"wait-for-numbers"})
    EXPECT_EQ(intro.count(tag), 1u) << WStringToString(tag);
  for (const char16_t* name : {u"intro", u"tips", u"intro-1-1"})
    EXPECT_EQ(Tags(Expanded(name)).count(u"ok"), 1u) << WStringToString(name);
  // Tutorials: only cells of the first land's puzzles that are solid are asked for
  // with the brush, holes with the shovel, inside the grid.
  const int tutorials = IntConstants[u"tutorials"];
  // Tutorial t plays on puzzle t of the first set, so this must hold before the list is indexed
  // below.
  ASSERT_LE(size_t(tutorials), GetPuzzleList(0, 0).size());
  for (int t = 0; t < tutorials; ++t) {
    const PuzzleInfo& puzzle = GetPuzzleList(0, 0)[size_t(t)];
    const int n = int(puzzle.mTiles.size());
    // Scripts are numbered from 1 while the puzzles are indexed from 0.
    auto commands = Expanded(W(StrFormat("tutorial-%d", t + 1)));
    EXPECT_FALSE(commands.empty()) << t;
    for (const ScriptCommand& c : commands) {
      const std::u16string tag = Get(c, u"tag");
      if (tag != u"reveal" && tag != u"mark")
        continue;
      // Cells are numbered from 1 in the scripts, which leaves 0 free to mean that no end was
      // given. The end then falls back to the start and the command covers a single cell.
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      StringToInt(Get(c, u"x1"), x1);
      StringToInt(Get(c, u"y1"), y1);
      StringToInt(Get(c, u"x2"), x2);
      StringToInt(Get(c, u"y2"), y2);
      x2 = x2 ? x2 : x1;
      y2 = y2 ? y2 : y1;
      // The step is -1, 0 or 1 in both directions: from 2,3 to 2,6 it is 0,1 and visits four
      // cells. A line that is neither straight nor diagonal, such as 1,1 to 2,3, misses its end
      // and runs on until the grid check stops the test.
      const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
      for (int x = x1, y = y1;; x += dx, y += dy) {
        ASSERT_TRUE(x >= 1 && x <= n && y >= 1 && y <= n) << t;
        // A reveal must hit a solid cell and a mark a hole. Otherwise the tutorial would ask the
        // player for a mistake.
        EXPECT_EQ(puzzle.mTiles[size_t(x - 1)][size_t(y - 1)] != 0, tag == u"reveal") << t << " " << x << "," << y;
        if (x == x2 && y == y2)
          break;
      }
    }
  }
  for (const char16_t* name : {u"level_complete", u"level_complete_first", u"level_complete_extra", u"level_fail"}) {
    // Further buttons are allowed on these screens, but ok and quit must both be among them.
    std::set<std::u16string> ids;
    for (const ScriptCommand& c : Expanded(name))
      if (Get(c, u"tag") == u"add-button")
        ids.insert(Get(c, u"id"));
    EXPECT_TRUE(ids.count(u"ok") && ids.count(u"quit")) << WStringToString(name);
  }
  // Each set: a play script, a selection with one button per puzzle, and in the main
  // game the finished-land screen with one picture per puzzle.
  for (int mode = 0; mode < 2; ++mode)
    for (int s = 0; s < GetSetCount(mode); ++s) {
      const SetInfo& set = GetSetInfo(mode, s);
      const size_t puzzles = GetPuzzleList(mode, s).size();
      EXPECT_FALSE(Expanded(set.mName + u"_play").empty()) << WStringToString(set.mName);
      // The expanded list is counted, so buttons that come from a loaded script are included. One
      // too many fails like one too few.
      EXPECT_EQ(Tags(Expanded(set.mName + u"_select")).count(u"add-button"), puzzles) << WStringToString(set.mName);
      if (mode == 0) {
        EXPECT_EQ(Tags(Expanded(set.mName + u"_finished")).count(u"add-button"), puzzles);
      }
    }
}

// The backdrop image a script puts up under the id "backdrop", or an empty text.
std::u16string BackdropOf(const std::u16string& script) {
  // The first match wins. Scripts are searched expanded, because the backdrop may be put up by a
  // script they load.
  for (const ScriptCommand& c : Expanded(script))
    if (Get(c, u"tag") == u"add" && Get(c, u"id") == u"backdrop")
      return Get(c, u"image");
  return u"";
}

// The whole journey as the player gets it: eight lands of 15 to 20 puzzles in groups
// of 3 to 5 whose sizes grow along the way, each with its own name, lines, backdrop
// and place on the map; six extra sets of 8 to 12 puzzles of one size each, the four
// sizes among them; and music of its own for the menus, the map and the lands.
TEST_F(GeneratedData, TheJourneyHoldsItsLandsExtraSetsAndMusic) {
  ReadDataFiles();
  size_t total = 0;
  EXPECT_EQ(GetSetCount(0), 8);
  // The sizes each third of the journey may use, in journey order.
  const std::set<int> allowed[8] = {{5, 10}, {5, 10}, {5, 10}, {10, 15}, {10, 15}, {10, 15}, {15, 20}, {15, 20}};
  std::set<std::u16string> titles, backdrops;
  int lastSmallest = 0, lastLargest = 0;
  // The check above does not stop the test, so the number is capped here to keep the index into
  // the eight entries of allowed within bounds.
  const int lands = std::min(GetSetCount(0), 8);
  for (int s = 0; s < lands; ++s) {
    const SetInfo& set = GetSetInfo(0, s);
    const std::string name = WStringToString(set.mName);
    const auto& puzzles = GetPuzzleList(0, s);
    total += puzzles.size();
    EXPECT_GE(puzzles.size(), 15u) << name;
    EXPECT_LE(puzzles.size(), 20u) << name;
    size_t grouped = 0;
    for (int g : set.mGroupSizes) {
      EXPECT_GE(g, 3) << name;
      EXPECT_LE(g, 5) << name;
      grouped += size_t(g);
    }
    EXPECT_EQ(grouped, puzzles.size()) << name;
    // Within a land the size never shrinks; from land to land it grows.
    int previous = 0;
    std::set<int> sizes;
    for (const PuzzleInfo& p : puzzles) {
      const int n = int(p.mTiles.size());
      EXPECT_GE(n, previous) << name << " " << WStringToString(p.mName);
      EXPECT_EQ(allowed[s].count(n), 1u) << name << " " << WStringToString(p.mName) << " " << n;
      previous = n;
      sizes.insert(n);
    }
    ASSERT_FALSE(sizes.empty());
    // The set is ordered, so its first and last entries are the smallest and largest size of the
    // land. Both may stay the same from one land to the next, but neither may fall.
    EXPECT_GE(*sizes.begin(), lastSmallest) << name;
    EXPECT_GE(*sizes.rbegin(), lastLargest) << name;
    lastSmallest = *sizes.begin();
    lastLargest = *sizes.rbegin();
    // Its own title and lines, its own backdrop on every screen of the land, its own
    // place on the map, and music.
    const std::u16string title = LocalizedText[u"set_" + set.mName];
    EXPECT_FALSE(title.empty()) << name;
    // Titles and backdrops are gathered in sets, where equal entries merge. If two lands share
    // one, the size after the loop is smaller than the number of lands.
    titles.insert(title);
    EXPECT_FALSE(LocalizedText[u"set_" + set.mName + u"_arrival"].empty()) << name;
    EXPECT_FALSE(LocalizedText[u"set_" + set.mName + u"_farewell"].empty()) << name;
    const std::u16string backdrop = BackdropOf(set.mName + u"_select");
    // A search that can match only at position 0 is a test for the beginning of the name.
    EXPECT_EQ(backdrop.rfind(u"Land_", 0), 0u) << name;
    backdrops.insert(backdrop);
    // The land's screens get their backdrop from different scripts, and the result screen from a
    // function of the menu. All of them must agree with the selection script.
    EXPECT_EQ(BackdropOf(set.mName + u"_play"), backdrop) << name;
    EXPECT_EQ(BackdropOf(set.mName + u"_backdrop"), backdrop) << name;
    EXPECT_EQ(LevelStatusMenu::SetBackdropImage(0, s), backdrop) << name;
    EXPECT_EQ(BackdropOf(set.mName + u"_finished"), backdrop) << name;
    EXPECT_TRUE(set.mX > 20 && set.mX < 780 && set.mY > 20 && set.mY < 480) << name;
    // Comparing with the earlier lands covers each pair once. The distance is measured straight
    // across: 40 to the side and 40 down is about 57, which is too near.
    for (int t = 0; t < s; ++t) {
      const SetInfo& other = GetSetInfo(0, t);
      EXPECT_GT(std::hypot(set.mX - other.mX, set.mY - other.mY), 60.0) << name << " is too near another land";
    }
    EXPECT_FALSE(set.mMusicIds.empty()) << name;
  }
  EXPECT_EQ(titles.size(), size_t(lands));
  EXPECT_EQ(backdrops.size(), size_t(lands));

  EXPECT_EQ(GetSetCount(1), 6);
  std::set<int> extraSizes;
  for (int s = 0; s < GetSetCount(1); ++s) {
    const SetInfo& set = GetSetInfo(1, s);
    const std::string name = WStringToString(set.mName);
    const auto& puzzles = GetPuzzleList(1, s);
    total += puzzles.size();
    EXPECT_GE(puzzles.size(), 8u) << name;
    EXPECT_LE(puzzles.size(), 12u) << name;
    std::set<int> sizes;
    for (const PuzzleInfo& p : puzzles)
      sizes.insert(int(p.mTiles.size()));
    // One size inside a set, while the sizes gathered from the six sets must come to all four.
    EXPECT_EQ(sizes.size(), 1u) << name;
    extraSizes.insert(sizes.begin(), sizes.end());
    EXPECT_FALSE(LocalizedText[u"set_" + set.mName].empty()) << name;
    EXPECT_FALSE(set.mMusicIds.empty()) << name;
    // A backdrop of its own on every screen of the set, the result screens' included.
    const std::u16string backdrop = BackdropOf(set.mName + u"_select");
    EXPECT_EQ(ImageTable.count(backdrop), 1u) << name;
    backdrops.insert(backdrop);
    EXPECT_EQ(BackdropOf(set.mName + u"_play"), backdrop) << name;
    EXPECT_EQ(LevelStatusMenu::SetBackdropImage(1, s), backdrop) << name;
  }
  // The lands' backdrops are still in the set, so this also catches an extra set that borrows one
  // from a land. With 8 lands and 6 extra sets, 14 different names are needed.
  EXPECT_EQ(backdrops.size(), size_t(lands + GetSetCount(1))) << "sets share a backdrop";
  EXPECT_EQ(backdrops.count(u"Background"), 0u);
  EXPECT_EQ(extraSizes, (std::set<int>{5, 10, 15, 20}));
  EXPECT_GE(total, 150u);

  // At least five tracks, each a loop of 45 s or more at 44.1 kHz, none another's
  // copy; every track a set names is one of them.
  std::set<int> known;
  std::vector<std::vector<int16_t>> openings;
  for (const auto& [name, id] : MusicTable) {
    known.insert(id);
    PakFile* file = Archive().Open(("music/" + WStringToString(name) + ".ogg").c_str(), "rb");
    ASSERT_NE(file, nullptr) << WStringToString(name);
    // Going to the end gives the length. The position has to return to the start before reading,
    // or nothing would be read.
    Archive().Seek(file, 0, SEEK_END);
    std::vector<uint8_t> bytes(size_t(Archive().Tell(file)));
    Archive().Seek(file, 0, SEEK_SET);
    ASSERT_EQ(Archive().Read(bytes.data(), 1, int(bytes.size()), file), int(bytes.size()));
    Archive().Close(file);
    // The decoder is given the address of bytes, which is declared before it and so outlives it.
    auto decoder = OpenStreamDecoder(bytes.data(), bytes.size());
    ASSERT_NE(decoder, nullptr) << WStringToString(name);
    EXPECT_EQ(decoder->Rate(), 44100) << WStringToString(name);
    // Read counts in frames, and a frame holds one sample for each channel. That is why the buffer
    // is 4096 times the channels, and got is multiplied by them when samples are copied.
    std::vector<int16_t> block(size_t(4096 * decoder->Channels())), opening;
    uint64_t frames = 0;
    for (long got; (got = decoder->Read(block.data(), 4096)) > 0;) {
      // Whole blocks are added until there are at least 88200 samples, which is one second of
      // stereo. Full stereo blocks hold 8192 samples, so the eleventh takes it to 90112.
      if (opening.size() < 44100 * 2)
        opening.insert(opening.end(), block.begin(), block.begin() + got * decoder->Channels());
      frames += uint64_t(got);
    }
    // At 44100 frames a second, 45 seconds are 1984500 frames.
    EXPECT_GE(double(frames) / decoder->Rate(), 45.0) << WStringToString(name);
    // The openings must match sample for sample to count as a copy. Each track is compared with
    // those read before it.
    for (const auto& other : openings)
      EXPECT_NE(other, opening) << WStringToString(name) << " repeats another track";
    openings.push_back(opening);
  }
  EXPECT_GE(MusicTable.size(), 5u);
  // A set's track numbers must come from the music table. This catches a leftover or failed id
  // that the checks for empty lists let pass.
  for (int mode = 0; mode < 2; ++mode)
    for (int s = 0; s < GetSetCount(mode); ++s)
      for (int id : GetSetInfo(mode, s).mMusicIds)
        EXPECT_EQ(known.count(id), 1u) << WStringToString(GetSetInfo(mode, s).mName);
}

// The build leaves a contact sheet of every set beside the game, and only those: one
// picture per puzzle, five to a row under the set's heading.
TEST_F(GeneratedData, EverySetHasItsContactSheetInTheBuildFolder) {
  ReadDataFiles();
  const std::filesystem::path dir = std::filesystem::path(LUMO_GAME_DIR).parent_path() / "contact-sheets";
  size_t sets = 0;
  for (int mode = 0; mode < 2; ++mode)
    for (int s = 0; s < GetSetCount(mode); ++s, ++sets) {
      // The mode counts from 0 and the set from 1, so the first set of the main game has a name
      // starting with 0-1-.
      const std::string file =
          StrFormat("%d-%d-%s.png", mode, s + 1, WStringToString(GetSetInfo(mode, s).mName).c_str());
      std::unique_ptr<ImageLib::Image> sheet(ImageLib::ReadImageFile((dir / file).string(), true));
      ASSERT_NE(sheet, nullptr) << file;
      // Adding 4 before dividing rounds up: 15 puzzles give 3 rows and 16 give 4.
      const int rows = std::max<int>(1, int(GetPuzzleList(mode, s).size() + 4) / 5);
      // Room for five pictures of 160 pixels across, and a row of them with their
      // labels for every five puzzles.
      EXPECT_GE(sheet->GetWidth(), 5 * 160) << file;
      EXPECT_GE(sheet->GetHeight(), rows * (160 + 40)) << file;
      // The upper limit leaves less than one row and 100 pixels to spare. With 4 rows the height
      // must be at least 800 and below 1100, so an unneeded row with a large heading would show.
      EXPECT_LT(sheet->GetHeight(), (rows + 1) * (160 + 40) + 100) << file;
    }
  // The loop above proved that the sheet of every set is there. An equal count then shows that no
  // picture of a former set is left behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files += entry.path().extension() == ".png";
  EXPECT_EQ(files, sets);
}

// The generator refuses sources that would ship a broken puzzle, names the fault,
// and writes no data files: a puzzle whose clues allow more than one picture above
// all, so such a puzzle can never reach the game.
TEST(ContentGenerator, RefusesBrokenPuzzleSources) {
  const std::string head = "colour A 0 0 0\nmode\nset s 0 0\nmusic puzzle\n";
  // Ends with a second mode line, since a source needs two modes. The case with one mode writes
  // the frame out without it.
  const std::string square = "AAAAA\nA...A\nA...A\nA...A\nAAAAA\n\nmode\n";
  // In the first case two cells lie on a diagonal. Their rows and columns have the clue 1, and the
  // opposite diagonal has the same clues, so the player could not tell which is meant. The other
  // sources likewise carry a fault of their own and the words expected in the message.
  const struct {
    const char* name;
    std::string source;
    const char* message;
  } cases[] = {
      {"two pictures fit the clues",
       head + "groups 1\npuzzle Twins 1\nA....\n.A...\n.....\n.....\n.....\n\nmode\n",
       "Twins: its clues do not lead to one picture"},
      {"not square", head + "groups 1\npuzzle Wide 1\nAAAAAA\nAAAAAA\nAAAAAA\nAAAAAA\nAAAAAA\n\nmode\n",
       "is not a square"},
      {"a letter without a colour", head + "groups 1\npuzzle Odd 1\nAAAAA\nA...A\nA.B.A\nA...A\nAAAAA\n\nmode\n",
       "uses the letter B"},
      {"groups that do not add up", head + "groups 2\npuzzle Frame 1\n" + square, "groups hold 2"},
      {"a set name that cannot key a script", "colour A 0 0 0\nmode\nset s.x 0 0\nmusic puzzle\ngroups 1\n"
                                               "puzzle Frame 1\n" + square, "letters, digits and '_'"},
      {"one mode only", head + "groups 1\npuzzle Frame 1\nAAAAA\nA...A\nA...A\nA...A\nAAAAA\n",
       "two modes"},
      {"a land away from its place on the map",
       "colour A 0 0 0\nmode\nset s 1 2\nbackdrop Land_oasis\nmusic puzzle\ngroups 1\npuzzle Frame 1\n" + square,
       "Land_oasis is drawn at"},
      {"a set's title with '='", head + "title A = B\ngroups 1\npuzzle Frame 1\n" + square, "one line of text"},
      {"more puzzles than the letters A to Z", head + "groups 27\n" + [&] {
         // The group of 27 agrees with the 27 puzzles built here, so the sum is right and the
         // limit of 26 is what the source breaks.
         std::string puzzles;
         for (int i = 0; i < 27; ++i)
           puzzles += "puzzle Frame" + std::to_string(i) + " 1\nAAAAA\nA...A\nA...A\nA...A\nAAAAA\n\n";
         return puzzles;
       }() + "mode\n", "holds 26 at the most"},
      {"two sets of one name",
       head + "groups 1\npuzzle Frame 1\n" + "AAAAA\nA...A\nA...A\nA...A\nAAAAA\n\nset s 0 0\nmusic puzzle\n"
              "groups 1\npuzzle Cross 1\n..A..\n..A..\nAAAAA\n..A..\n..A..\n\nmode\n",
       "all.txt:13: a second set called s (the first is at"},
      {"a backdrop that is not drawn", head + "backdrop Land_oasys\ngroups 1\npuzzle Frame 1\n" + square,
       "all.txt:5: there is no backdrop called 'Land_oasys'"},
      {"a difficulty the measure does not give", head + "groups 1\npuzzle Frame 3\n" + square,
       "Frame is written as difficulty 3 but measures 1"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that the check for the data file cannot find one from an
    // earlier case.
    LumoTest::TempDir dir;
    dir.Write("content/puzzles/all.txt", c.source);
    // The paths are quoted for the shell, and the error output goes to a file so that its words
    // can be searched.
    const std::string command = std::string("'") + LUMO_CONTENTGEN + "' '" + (dir.Path() / "content").string() +
                                "' '" + (dir.Path() / "out").string() + "' /nonexistent /nonexistent 2>'" +
                                (dir.Path() / "err.txt").string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0) << c.name;
    std::ifstream err(dir.Path() / "err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // A failing exit alone could have another cause, such as the two folders that do not exist, so
    // the message has to name the expected fault.
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/properties/puzzles.xml")) << c.name;
  }
}

// The check a picture's author runs tells each puzzle's measured difficulty and
// refuses a label the measure does not give, a set whose difficulty falls, a name
// used twice and a flat extra set.
TEST(ContentGenerator, CheckMeasuresDifficultyAndRefusesWhatFallsOrRepeats) {
  // Used with the label 1, which is what it measures. Together with the harder picture below it
  // gives the two steps needed to build rising and falling sets.
  const std::string frame = "AAAAA\nA...A\nA...A\nA...A\nAAAAA\n\n";
  const std::string feather = "....A\n.AAAA\n.AAA.\n.AA..\nA....\n\n"; // four passes: Medium
  // One mode is enough for the check, unlike the full run above: the first case has no second mode
  // and passes.
  const std::string head = "colour A 0 0 0\nmode 0\nset s 0 0\nmusic puzzle\n";
  // The first case has to pass, which shows that the refusals after it come from their faults and
  // not from the common head. In the case of the repeated name, Old Frame and old-frame count as
  // one although capitals and the joining sign differ.
  const struct {
    const char* name;
    std::string source;
    const char* message; // empty: the source passes
  } cases[] = {
      {"labels as measured, climbing", head + "groups 1 1\npuzzle Frame 1\n" + frame + "puzzle Feather 2\n" + feather, ""},
      {"a label the measure does not give", head + "groups 1\npuzzle Frame 2\n" + frame,
       "Frame is written as difficulty 2 but measures 1"},
      {"a harder puzzle first in its group", head + "groups 2\npuzzle Feather 2\n" + feather + "puzzle Frame 1\n" + frame,
       "comes after the harder Feather"},
      {"a group easier than the one before", head + "groups 1 1\npuzzle Feather 2\n" + feather + "puzzle Frame 1\n" + frame,
       "group 2 of set s is easier than the group before it"},
      {"one name twice, in other words", head + "groups 1\npuzzle Old Frame 1\n" + frame +
           "set t 0 0\nmusic puzzle\ngroups 1\npuzzle old-frame 2\n" + feather,
       "a second puzzle called old-frame (Old Frame is at"},
      {"a flat extra set", "colour A 0 0 0\nmode 1\nset x 0 0\nmusic puzzle\ngroups 2\npuzzle Frame 1\n" + frame +
           "puzzle Cross 1\n..A..\n..A..\nAAAAA\n..A..\n..A..\n\n",
       "spans two difficulties at least"},
  };
  for (const auto& c : cases) {
    LumoTest::TempDir dir;
    dir.Write("all.txt", c.source);
    // Both output streams go to one file, because the cases look for the report of a passing run
    // as well as for error messages. The joining of the streams has to come after the redirection
    // to the file.
    const std::string command = std::string("'") + LUMO_CONTENTGEN + "' --check '" + (dir.Path() / "all.txt").string() +
                                "' >'" + (dir.Path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(dir.Path() / "out.txt");
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // An empty message marks the source that must pass. Its report is then searched for the
    // puzzle's name and its label, so a run that prints nothing fails even with status 0.
    if (!*c.message) {
      EXPECT_EQ(status, 0) << c.name << ": " << text;
      EXPECT_NE(text.find("Feather"), std::string::npos) << text;
      EXPECT_NE(text.find("label 2"), std::string::npos) << text;
    } else {
      EXPECT_NE(status, 0) << c.name;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
  }
}

} // namespace
