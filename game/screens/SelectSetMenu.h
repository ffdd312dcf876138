#pragma once
// The list of the extra puzzle sets: a scripted screen whose set buttons appear when
// its script has ended, one per open set up to the first closed one; hovering a set
// shows its number, name, puzzle size and puzzle count.

#include <string>
#include <vector>

#include "game/screens/Menu.h"

namespace Lumo {

class SelectSetMenu : public InterpreterMenu {
public:
  explicit SelectSetMenu(int mode);
  ~SelectSetMenu() override;

  void Draw(Graphics* g) override;
  void DrawOverlay(Graphics* g) override;
  void OnScriptFinished() override;
  void ButtonClicked(int id) override;
  void ButtonMouseEnter(int id) override;

  std::vector<Button*> mSetButtons;
  Button* mQuitButton = nullptr;
  int mMode = 1;
  int mHovered = -1;
  std::u16string mNumberText;
  std::u16string mNameText;
  std::u16string mDimensionText;
  std::u16string mCountText;
};

} // namespace Lumo
