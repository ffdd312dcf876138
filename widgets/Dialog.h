#pragma once
// A framed box with a header, word-wrapped lines, a footer and up to two buttons, which
// the user can drag. Its buttons are not its children: they are top-level widgets it
// adds to the manager with itself, keeps just in front of itself, and lays out along
// its bottom edge in manager coordinates. The dialog owns them.

#include <climits>
#include <memory>
#include <string>

#include "widgets/ButtonListener.h"
#include "widgets/DialogListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class DialogButton;
class Font;
class Image;

class Dialog : public Widget, public ButtonListener {
public:
  enum { BUTTONS_NONE = 0, BUTTONS_YES_NO = 1, BUTTONS_OK_CANCEL = 2, BUTTONS_FOOTER = 3 };
  enum { ID_YES = 1000, ID_NO = 1001, ID_OK = 1000, ID_CANCEL = 1001 };
  enum {
    COLOR_HEADER = 0,
    COLOR_LINES,
    COLOR_FOOTER,
    COLOR_BUTTON_TEXT,
    COLOR_BUTTON_TEXT_HILITE,
    COLOR_BKG,
    COLOR_OUTLINE,
    NUM_COLORS
  };

  Dialog(Image* componentImage, Image* buttonImage, int dialogId, bool isModal,
         const std::u16string& header, const std::u16string& lines,
         const std::u16string& footer, int buttonMode);
  ~Dialog() override;

  // The standard labels, from the application's string table when there is one.
  static std::u16string YesLabel();
  static std::u16string NoLabel();
  static std::u16string OkLabel();
  static std::u16string CancelLabel();

  virtual void SetButtonFont(Font* font);
  virtual void SetHeaderFont(Font* font);
  virtual void SetLinesFont(Font* font);
  virtual int GetPreferredHeight(int width);
  virtual bool IsModal() { return mIsModal; }
  virtual int WaitForResult(bool autoKill);

  void AddedToManager(WidgetManager* manager) override;
  void RemovedFromManager(WidgetManager* manager) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void OrderChanged() override;
  void SetColor(int index, const Color& color) override;
  void Resize(int x, int y, int width, int height) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  void MouseButtonUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void ButtonPressed(int id) override;
  void ButtonClicked(int id) override;

  void EnsureFonts();

  DialogListener* mDialogListener;
  Image* mComponentImage;
  DialogButton* mFirstButton = nullptr;  // owned
  DialogButton* mSecondButton = nullptr; // owned
  std::u16string mHeader;
  std::u16string mFooter;
  std::u16string mLines;
  int mButtonMode;
  Font* mHeaderFont = nullptr; // owned
  Font* mLinesFont = nullptr;  // owned
  int mLinesJustification = 0;
  int mLineSpacingOffset = 0;
  int mButtonHeight;
  Insets mBackgroundInsets;
  Insets mContentInsets{24, 24, 24, 24};
  int mHeaderGap = 10;
  bool mDragging = false;
  int mGrabX = 0, mGrabY = 0;
  int mDialogId;
  bool mIsModal;
  int mResult = INT_MAX;
  int mButtonGap = 8;
  int mButtonMargin = 0;

private:
  // Outlives the dialog, so a wait can tell that its dialog was deleted meanwhile.
  struct WaitState {
    bool alive = true;
    int result = INT_MAX;
  };
  std::shared_ptr<WaitState> mWaitState = std::make_shared<WaitState>();
};

} // namespace Lumo
