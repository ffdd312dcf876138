#pragma once
// A push button drawn from images (one per look, or rectangles cut from one strip) or,
// without images, as a bevelled grey face; its over look can fade in and out.

#include <string>

#include "core/Rect.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Font;
class Image;

class ButtonWidget : public Widget {
public:
  enum {
    COLOR_LABEL = 0,
    COLOR_LABEL_HILITE,
    COLOR_DARK_OUTLINE,
    COLOR_LIGHT_OUTLINE,
    COLOR_MEDIUM_OUTLINE,
    COLOR_BKG,
    NUM_COLORS
  };

  ButtonWidget(int id, ButtonListener* listener);
  ~ButtonWidget() override;

  virtual void DrawButtonImage(Graphics* g, Image* image, const Rect& source, int x, int y);
  virtual void SetFont(Font* font);
  virtual bool IsButtonDown() { return mIsDown && mIsOver && !mDisabled; }

  void Update() override;
  void Draw(Graphics* g) override;
  void SetDisabled(bool disabled) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  void MouseButtonUp(int x, int y, int button, int clickCount) override;

  bool HaveButtonImage(Image* image, const Rect& rect) const {
    return image != nullptr || rect.mWidth != 0;
  }
  // Makes the label font when none is set and there is a label.
  void EnsureFont();

  int mId;
  std::u16string mLabel;
  int mLabelJustification = 0; // 0 centred, 1 right, anything else left
  Font* mFont = nullptr; // owned
  Image* mButtonImage = nullptr;
  Image* mOverImage = nullptr;
  Image* mDownImage = nullptr;
  Image* mDisabledImage = nullptr;
  Rect mNormalRect, mOverRect, mDownRect, mDisabledRect;
  bool mInverted = false;
  bool mDrawNothing = false;
  bool mNoFrame = false;
  ButtonListener* mListener;
  double mOverAlpha = 0;
  double mFadeOutStep = 0;
  double mFadeInStep = 0;

protected:
  bool LookChanges() const;
};

} // namespace Lumo
