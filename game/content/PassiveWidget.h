#pragma once
// The base of the game's own widgets (sprites, meters, grids, icons, backgrounds): an
// optional image, an exact position in doubles, children and parent-level widgets that
// wait until the widget is attached, mouse events handed on to the parent, removal of
// itself with Finish, and two update hooks that stop while the game is paused. What is
// added to it is its own: a removed child is deleted after the update.

#include <deque>

#include "core/Color.h"
#include "game/content/Animation.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Graphics;
class Image;

// The game's pause count is above 0 (false without a game application).
bool IsGamePaused();

// Hands a widget to the application's deferred deletion.
void DeferDelete(Widget* widget);

class PassiveWidget : public Widget, public ButtonListener, public AnimationListener {
public:
  PassiveWidget(int x, int y, Image* image, bool mouseVisible);
  ~PassiveWidget() override;

  void AddWidget(Widget* widget) override;
  void RemoveWidget(Widget* widget) override;
  void AddedToManager(WidgetManager* manager) override;
  void Update() override;
  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUpAt(int x, int y) override;
  void MouseDrag(int x, int y) override;

  // Disabled, hidden and removed from the parent (which deletes it after the update).
  virtual void Finish();
  virtual void OnUpdate() {}
  virtual void OnUpdateF(float /*fraction*/) {}

  // Adds the widget to this widget's parent, now or as soon as there is one.
  void AddWidgetToParent(Widget* widget);
  // Four bars of thickness t framing (0, 0, width, height) at distance offset outside
  // it (inside for a negative offset).
  void DrawBorder(Graphics* g, int thickness, int offset, const Color& color);

  Image* mImage = nullptr; // not owned
  double mPosX = 0;
  double mPosY = 0;
  std::deque<Widget*> mWaitingChildren;
  std::deque<Widget*> mWaitingParentWidgets;
  bool mForwardMouse = true;

private:
  // A new child's listener becomes this widget where it has none.
  void AdoptListener(Widget* widget);
};

} // namespace Lumo
