#pragma once
// The push button of every game screen: hover and press sounds while enabled, one font
// per state (normal, mouse over, pressed, disabled), the hand cursor, and children that
// may be added before the button reaches the widget manager. It owns its children.

#include <deque>

#include "widgets/ButtonWidget.h"

namespace Lumo {

class Button : public ButtonWidget {
public:
  enum { STATE_NORMAL = 0, STATE_OVER = 1, STATE_DOWN = 2, STATE_DISABLED = 3, NUM_STATES };

  explicit Button(ButtonListener* listener);
  ~Button() override;

  void AddWidget(Widget* widget) override;
  void RemoveWidget(Widget* widget) override;
  void AddedToManager(WidgetManager* manager) override;
  void Update() override;
  void MouseEnter() override;
  void MouseDown(int x, int y, int signedClickCount) override;
  // The button keeps its own copy; the font also becomes the normal state's font.
  void SetFont(Font* font) override;

  // The font of one state (not owned); it takes effect at the next change of state.
  void SetStateFont(Font* font, int state);
  // The state the button's look is in now.
  int CurrentState() const;

  Font* mStateFonts[NUM_STATES] = {};
  bool mSounds = true;
  int mHoverSound = 0;
  int mPressSound = 0;
  int mState = STATE_NORMAL;
  std::deque<Widget*> mQueuedChildren; // owned until added
};

// Removes the child from the container and hands it to deferred deletion: the game's
// containers own what is added to them.
void RemoveAndDeferDelete(WidgetContainer* container, Widget* widget);

} // namespace Lumo
