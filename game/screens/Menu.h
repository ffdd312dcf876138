#pragma once
// The base of every game screen and dialog after the title screen: a modal dialog shown
// with ShowMenu. It takes a fresh id, keeps children added before it is shown until it
// reaches the widget manager, disables its children while another menu is in front or
// the game is paused, listens for typed code words, and makes the game's buttons.

#include <deque>
#include <map>
#include <string>

#include "game/content/Animation.h"
#include "widgets/Dialog.h"

namespace Lumo {

class Button;
class DDImage;
class Icon;
class Image;

class Menu : public Dialog, public AnimationListener {
public:
  explicit Menu(Image* background = nullptr, bool popup = false, bool centered = false);
  ~Menu() override;

  void AddWidget(Widget* widget) override;
  void RemoveWidget(Widget* widget) override;
  void AddedToManager(WidgetManager* manager) override;
  void GotFocus() override;
  void KeyChar(char16_t ch) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  virtual bool IsPopup() { return mPopup; }
  bool CoversOpaquely() override;

  // Asks the application to close the menu; it is deleted after the update pass.
  void Close();
  void SetActive(bool active);
  void UpdateChildrenEnabled();
  // Enables or disables a child; while the menu is inactive a child whose state is
  // saved gets the new state when the menu is active again.
  void SetChildDisabled(Widget* child, bool disabled);

  // An image placed at (x, y) as a child of the menu.
  Icon* AddIcon(int x, int y, Image* image);
  Button* AddTextButton(const std::u16string& label, int centerX, int y, Image* up, Image* down,
                        Image* over, Image* disabled);
  Button* AddImageButton(int centerX, int y, const std::u16string& imagePrefix,
                         const std::u16string& labelKey);
  Button* AddButton(int centerX, int y, const std::u16string& labelKey);

  // A picture of the screen: every top-level widget drawn anew (renderWidgets), or a
  // copy of the last frame drawn. Kept until the next capture or the menu's deletion.
  void CaptureSnapshot(bool renderWidgets);

  bool mClosing = false;
  std::deque<Widget*> mQueuedChildren; // owned until added
  std::map<Widget*, bool> mSavedStates;
  bool mInactive = false;
  bool mActive = false;
  Widget* mFocusChild = nullptr;
  bool mPopup = false;
  std::u16string mTypedLetters;
  DDImage* mSnapshot = nullptr; // owned

protected:
  // A code word typed on this menu: unlock every group, or also complete every puzzle.
  static void ApplyCodeWord(bool complete);
};

// The base of the scripted screens: the script runs once the screen is attached and
// the screen's content is its child sprites.
class InterpreterMenu : public Animation<Menu> {
public:
  explicit InterpreterMenu(const std::u16string& scriptName);
  void Draw(Graphics*) override {}
};

} // namespace Lumo
