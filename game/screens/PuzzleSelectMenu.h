#pragma once
// The puzzles of one set: a scripted screen whose script places one button per puzzle
// in set order, the thumbnail's place and the map and quit buttons. The puzzles of the
// groups the player has opened can be chosen; hovering one shows its thumbnail with
// its label and size, and once solved its name and best time. Choosing one opens its
// tutorial intro or the play screen.

#include <string>
#include <vector>

#include "game/screens/Menu.h"

namespace Lumo {

class PuzzleSelectButton;
class SmallArtGrid;
struct SetProgress;

class PuzzleSelectMenu : public InterpreterMenu {
public:
  struct Entry {
    int mGridSize = 0; // 0 for a locked puzzle
    std::u16string mId;
    std::u16string mName; // only once solved
    PuzzleSelectButton* mButton = nullptr;
    SmallArtGrid* mThumbnail = nullptr; // null for a locked puzzle
    int mBestTime = -1;                 // seconds; -1 unsolved or locked
  };

  // focusedPuzzle: the puzzle whose new picture is revealed here, or -1.
  PuzzleSelectMenu(int mode, int set, int focusedPuzzle);
  ~PuzzleSelectMenu() override;

  void Draw(Graphics* g) override;
  void DrawOverlay(Graphics* g) override;
  bool HandleCommand(const std::u16string& tag) override;
  void ButtonClicked(int id) override;
  void ButtonMouseEnter(int id) override;

  // Whether choosing that puzzle skips its tutorial intro.
  bool PlaysDirectly(int puzzle) const;

  int mMode = 0;
  int mSet = 0;
  int mHovered = -1;
  std::u16string mButtonPrefix;
  int mThumbnailX = 0;
  int mThumbnailY = 0;
  int mAvailablePuzzles = 0;
  int mFocusedPuzzle = -1;
  SetProgress* mProgress = nullptr; // the current profile's, or null
  std::vector<Entry> mEntries;
  Button* mMapButton = nullptr;
  Button* mQuitButton = nullptr;

private:
  void AddEntry(int x, int y);
};

} // namespace Lumo
