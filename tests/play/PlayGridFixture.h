#pragma once
// A play grid on a screen that records what the grid asks of it, on the game
// application of the fake host: a 5 x 5 puzzle (and a 10 x 10 one) with 40-pixel
// cells, cell scripts that settle at once, trails that land after five updates, and
// intro numbers that settle after their delay.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RandomGenerator.h"
#include "game/content/AnimationStats.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Constants.h"
#include "game/content/GameStats.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/play/PlayTileGrid.h"
#include "PlayFixture.h"
#include "widgets/WidgetManager.h"

namespace LumoTest {

class RecordingScreen : public Lumo::PassiveWidget, public Lumo::PlayGridScreen {
public:
  RecordingScreen() : PassiveWidget(0, 0, nullptr, false) { Resize(0, 0, 800, 600); }
  void NextTool() override { ++nextTools; }
  void DisableControls() override { ++disabled; }
  void TrackFlyingWidget(Lumo::DynamicWidget* piece) override {
    pieces.push_back(piece);
    AddWidget(piece);
  }
  void ShowFailScreen() override { ++failScreens; }
  int nextTools = 0, disabled = 0, failScreens = 0;
  std::vector<Lumo::DynamicWidget*> pieces;
};

class PlayGridTest : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    Lumo::SRand(99);
    Manager()->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    for (int n : {5, 10}) {
      const int cell = n == 5 ? 40 : 20;
      AddCells(Lumo::WStrFormat(u"Grid%d", n), n * cell + 4, n * cell + 4, 1, 1, {0});
      AddCells(Lumo::WStrFormat(u"Grid%dHighlight", n), cell, cell, 1, 1, {0});
      AddCells(Lumo::WStrFormat(u"Grid%dHighlightX", n), cell, cell, 1, 1, {0});
      Lumo::GetGridRules(n).mMistakes = 3;
    }
    AddCells(u"GridNumbers", 200, 120, 1, 1, {0}); // the intro makes it 20 x 12 cells
    Lumo::IntConstants[u"trail_delay"] = 1;
    for (const char16_t* name :
         {u"tile_solid", u"tile_hole", u"tile_invalid_hole", u"tile_invalid_solid", u"init_hole",
          u"sand_solid", u"sand_hole", u"sand_invalid_hole", u"sand_invalid_solid"})
      AddScript(name, {{{u"tag", u"persist"}}});
    for (const char16_t* name :
         {u"revealed_tile", u"incorrectly_revealed_hole", u"incorrectly_revealed_tile"})
      AddScript(name, {{{u"tag", u"pause"}, {u"time", u"5"}}});
    AddScript(u"intro_number", {{{u"tag", u"pause"}, {u"time", u"delay"}}, {{u"tag", u"persist"}}});

    // Columns from the left, each from the top down: column 1 is empty.
    SetPuzzle({{1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {1, 1, 1, 1, 1}, {0, 0, 1, 0, 0}});
    Lumo::ProfileManager::CreateProfile(u"Ann");
    mScreen = new RecordingScreen();
    Manager()->AddWidget(mScreen);
  }
  void TearDown() override {
    Manager()->RemoveWidget(mScreen);
    delete mScreen;
    mApp->RunDeferredDeletes();
    Lumo::PuzzleTable[0].clear();
    PlayTest::TearDown();
  }

  void SetPuzzle(const Lumo::CellGrid& tiles) {
    Lumo::PuzzleInfo puzzle;
    puzzle.mTiles = tiles;
    Lumo::PuzzleTable[0] = {{puzzle}};
  }

  // A grid of the puzzle on the screen, its intro over, ready for input.
  template <typename G = Lumo::PlayTileGrid> G* AddGrid(bool startIntro = true) {
    auto* grid = new G(0, 0, 0);
    mScreen->AddWidget(grid);
    if (startIntro) {
      grid->StartIntro();
      Step(170);
    }
    return grid;
  }

  // A press at one cell, a drag to another, the release there (cell centres).
  static void Line(Lumo::PlayTileGrid* grid, Lumo::Point from, Lumo::Point to, int click = 1) {
    const int c = grid->GetCellSize();
    grid->MouseDown(from.mX * c + c / 2, from.mY * c + c / 2, click);
    grid->MouseDrag(to.mX * c + c / 2, to.mY * c + c / 2);
    grid->MouseUpAt(to.mX * c + c / 2, to.mY * c + c / 2);
  }

  static std::u16string Param(Lumo::AnimationRunner* runner, const std::u16string& name) {
    auto it = runner->mParameters.find(name);
    return it == runner->mParameters.end() ? u"" : it->second;
  }

  RecordingScreen* mScreen = nullptr;
};

} // namespace LumoTest
