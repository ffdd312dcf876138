#pragma once
// The play grid of the first puzzles, with a script of its own ("tutorial-<n>"): it
// shows text popups and links, points at clue numbers, asks for cells to be brushed or
// dug, flashes them group by group and waits until the player has done just that.
// Lines over cells it did not ask for are refused with a notice. Once the script has
// ended the rest of the puzzle is played freely.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game/content/Animation.h"
#include "game/play/PlayTileGrid.h"

namespace Lumo {

class DynamicWidget;
class Hyperlink;
class PassiveWidget;
class TextboxPopup;

struct TutorialCell {
  int mPermitted = 0;   // TileAction bits the script asks for
  int mFlashGroups = 0; // bit g: the cell flashes in group g
};

struct TutorialLink {
  Hyperlink* mLink = nullptr; // a child of the overlay
  std::u16string mTitleKey;
  std::u16string mTextKey;
};

class TutorialGrid : public Animation<PlayTileGrid, int, int, int> {
public:
  // Flash groups a script may name: one bit each.
  static constexpr int kMaxFlashGroups = 30;

  TutorialGrid(int mode, int set, int puzzle);
  ~TutorialGrid() override;

  void RemovedFromManager(WidgetManager* manager) override;
  void Draw(Graphics* g) override;
  void DrawOverlay(Graphics* g) override;
  void OnUpdate() override;

  void StartPlay() override;
  bool CanApply(int x, int y, int action) override;
  void CheckDrag(Point start, Point end, Point step) override;
  void AfterDrag() override;
  void DrawClue(Graphics* g, int x, int y, int kind, int line, int position,
                bool highlighted) override;

  bool HandleCommand(const std::u16string& tag) override;
  void OnScriptFinished() override { mFreePlay = true; }
  void OnEmptyScript() override { mFreePlay = true; }
  void ButtonClicked(int id) override;

  bool mFreePlay = false;
  bool mRevealAll = false;
  std::u16string mScriptName;
  DynamicWidget* mPopupText = nullptr; // in the overlay
  TextboxPopup* mPopup = nullptr;      // the application's
  int mRequired = 0;
  std::vector<std::vector<TutorialCell>> mTutorialCells; // [x][y]
  int mFlashTimer = 0;
  int mFlashGroups = 2;
  bool mDonePending = false;
  std::map<std::tuple<int, int, int>, bool> mClueHighlights; // (kind, line, position)
  std::map<std::u16string, TutorialLink> mLinks;
  PassiveWidget* mOverlay = nullptr; // the script's container, beside the grid

private:
  // "reveal" and "mark": brush or shovel work asked for on a line of cells.
  void AskForCells(int permitted);
  void SetClueHighlight(bool on);
  void AddLink();
  void RemoveLink();
  void ClosePopup();
  TutorialCell* CellAt(int x, int y);
};

} // namespace Lumo
