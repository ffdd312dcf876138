/*
 * Runs a message box: it builds its buttons, lays them out, measures and draws the text, lets the
 * user drag the frame and passes button events to a DialogListener. The buttons report to the
 * dialog through ButtonPressed and ButtonClicked; a click stores the answer in mResult and in the
 * shared wait state. WaitForResult runs the application loop until that answer appears or the
 * dialog goes away. GetPreferredHeight and Draw walk the same header, lines and footer order, so a
 * change of spacing in one has to be matched in the other.
 */
#include "widgets/Dialog.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/SysFont.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
std::u16string Label(const char* id, const std::u16string& text) {
  return gAppBase ? gAppBase->LookupString(id, text) : text;
}
} // namespace

std::u16string Dialog::YesLabel() { return Label("DIALOG_BUTTON_YES", u"YES"); }
std::u16string Dialog::NoLabel() { return Label("DIALOG_BUTTON_NO", u"NO"); }
std::u16string Dialog::OkLabel() { return Label("DIALOG_BUTTON_OK", u"OK"); }
std::u16string Dialog::CancelLabel() { return Label("DIALOG_BUTTON_CANCEL", u"CANCEL"); }

// The listener is the application object itself if it implements DialogListener; otherwise, or
// without an application, mDialogListener is null and events are not passed on.
Dialog::Dialog(Image* componentImage, Image* buttonImage, int dialogId, bool isModal,
               const std::u16string& header, const std::u16string& lines,
               const std::u16string& footer, int buttonMode)
    : mDialogListener(dynamic_cast<DialogListener*>(gAppBase)), mComponentImage(componentImage),
      mHeader(header), mFooter(footer), mLines(lines), mButtonMode(buttonMode),
      mButtonHeight(buttonImage ? buttonImage->GetHeight() : 24), mDialogId(dialogId),
      mIsModal(isModal) {
  mHasAlpha = true;
  mHasTransparencies = true;
  mOverlayPriority = 1;
  // OK and Cancel share the ids of Yes and No, so both modes make the same two buttons and differ
  // in their labels alone.
  if (buttonMode == BUTTONS_YES_NO || buttonMode == BUTTONS_OK_CANCEL) {
    mFirstButton = new DialogButton(ID_YES, buttonImage, this);
    mSecondButton = new DialogButton(ID_NO, buttonImage, this);
    mFirstButton->mLabel = buttonMode == BUTTONS_YES_NO ? YesLabel() : OkLabel();
    mSecondButton->mLabel = buttonMode == BUTTONS_YES_NO ? NoLabel() : CancelLabel();
  } else if (buttonMode == BUTTONS_FOOTER) {
    mFirstButton = new DialogButton(ID_YES, buttonImage, this);
    mFirstButton->mLabel = footer;
  }
  // Button labels are white on a button image and black on the plain bevelled face that
  // DialogButton falls back to.
  int label = buttonImage ? 255 : 0;
  const int colors[NUM_COLORS][3] = {{255, 255, 255}, {255, 255, 0},   {255, 255, 255},
                                     {label, label, label}, {label, label, label},
                                     {80, 80, 80},    {255, 255, 255}};
  SetColorsRGB(colors, NUM_COLORS);
}

Dialog::~Dialog() {
  // Tells a WaitForResult still running further up the stack that its dialog is gone.
  mWaitState->alive = false;
  // ~Widget takes a button out of the manager should the dialog still be attached.
  delete mFirstButton;
  delete mSecondButton;
  delete mHeaderFont;
  delete mLinesFont;
}

void Dialog::SetButtonFont(Font* font) {
  if (mFirstButton)
    mFirstButton->SetFont(font);
  if (mSecondButton)
    mSecondButton->SetFont(font);
}

void Dialog::SetHeaderFont(Font* font) {
  delete mHeaderFont;
  mHeaderFont = font ? font->Duplicate() : nullptr;
}

void Dialog::SetLinesFont(Font* font) {
  delete mLinesFont;
  mLinesFont = font ? font->Duplicate() : nullptr;
}

void Dialog::EnsureFonts() {
  if (!mHeaderFont)
    mHeaderFont = new SysFont(gAppBase, "Arial Unicode MS", 14, 0);
  if (!mLinesFont)
    mLinesFont = new SysFont(gAppBase, "Arial Unicode MS", 12, 0);
}

void Dialog::SetColor(int index, const Color& color) {
  Widget::SetColor(index, color);
  // The dialog's two button text colours map to label colours 0 and 1 of each button; other
  // indices stay with the dialog.
  int buttonIndex = index == COLOR_BUTTON_TEXT ? 0 : (index == COLOR_BUTTON_TEXT_HILITE ? 1 : -1);
  if (buttonIndex < 0)
    return;
  if (mFirstButton)
    mFirstButton->SetColor(buttonIndex, color);
  if (mSecondButton)
    mSecondButton->SetColor(buttonIndex, color);
}

void Dialog::AddedToManager(WidgetManager* manager) {
  Widget::AddedToManager(manager);
  if (mFirstButton)
    manager->AddWidget(mFirstButton);
  if (mSecondButton)
    manager->AddWidget(mSecondButton);
}

void Dialog::RemovedFromManager(WidgetManager* manager) {
  Widget::RemovedFromManager(manager);
  // The buttons are taken out but not deleted, so the dialog can be added again with them.
  if (mFirstButton)
    manager->RemoveWidget(mFirstButton);
  if (mSecondButton)
    manager->RemoveWidget(mSecondButton);
}

void Dialog::OrderChanged() {
  if (!mWidgetManager)
    return;
  // The second button first, so that the first ends up just in front of the dialog.
  if (mSecondButton)
    mWidgetManager->PutInFront(mSecondButton, this);
  if (mFirstButton)
    mWidgetManager->PutInFront(mFirstButton, this);
}

void Dialog::Update() { Widget::Update(); }

void Dialog::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  const Insets& b = mBackgroundInsets;
  const Insets& c = mContentInsets;
  int by = y + height - c.mBottom - b.mBottom - mButtonHeight;
  if (mFirstButton && mSecondButton) {
    // Width 300 with side insets of 24 and 0, gap 8 and margin 0 gives (300 - 48 - 8) / 2 = 122.
    // The buttons then start at x + 24 and x + 154, and the second ends at x + 276, on the right
    // inset.
    int bw = (width - 2 * mButtonMargin - c.mRight - b.mRight - b.mLeft - c.mLeft - mButtonGap) / 2;
    int bx = x + b.mLeft + c.mLeft + mButtonMargin;
    mFirstButton->Resize(bx, by, bw, mButtonHeight);
    mSecondButton->Resize(bx + bw + mButtonGap, by, bw, mButtonHeight);
  } else if (mFirstButton) {
    mFirstButton->Resize(x + b.mLeft + c.mLeft, by, width - c.mRight - b.mRight - b.mLeft - c.mLeft,
                         mButtonHeight);
  }
}

int Dialog::GetPreferredHeight(int width) {
  EnsureFonts();
  const Insets& b = mBackgroundInsets;
  const Insets& c = mContentInsets;
  int h = c.mTop + c.mBottom + b.mTop + b.mBottom;
  // Set once something stands above, so that a gap is added between two parts but not before the
  // first.
  bool placed = false;
  if (!mHeader.empty()) {
    h += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
    placed = true;
  }
  if (!mLines.empty()) {
    if (placed)
      h += mHeaderGap;
    // Used for measuring only, hence no image to draw on. The width must equal the one Draw wraps
    // to, including the 4 pixels of side padding, or the height would not fit the text.
    Graphics g(nullptr);
    g.SetFont(mLinesFont);
    h += GetWrappedTextHeight(&g, width - c.mRight - c.mLeft - b.mRight - b.mLeft - 4, mLines,
                              mLinesFont->GetLineSpacing() + mLineSpacingOffset);
    placed = true;
  }
  if (!mFooter.empty() && mButtonMode != BUTTONS_FOOTER) {
    if (placed)
      h += 8;
    h += mHeaderFont->GetLineSpacing();
    placed = true;
  }
  if (mFirstButton) {
    if (placed)
      h += 8;
    // A 24 pixel button under a header adding 20, with insets of 24 and no lines or footer, gives
    // 48 + 20 + 8 + 24 + 8 = 108.
    h += mButtonHeight + 8;
  }
  return h;
}

void Dialog::Draw(Graphics* g) {
  EnsureFonts();
  const Insets& b = mBackgroundInsets;
  const Insets& c = mContentInsets;
  if (mComponentImage) {
    g->DrawImageNineSlice(
        Rect(b.mLeft, b.mTop, mWidth - b.mRight - b.mLeft, mHeight - b.mBottom - b.mTop),
        mComponentImage);
  } else {
    g->SetColor(GetColorOr(COLOR_OUTLINE, Color(255, 255, 255)));
    g->DrawRect(12, 12, mWidth - 25, mHeight - 25);
    g->SetColor(GetColorOr(COLOR_BKG, Color(80, 80, 80)));
    g->FillRect(13, 13, mWidth - 26, mHeight - 26);
    g->SetColor(Color(0, 0, 0, 128));
    // The translucent shadow strips meet without overlapping: the right one ends at mHeight - 12,
    // where the bottom one begins, so the corner is not darkened twice.
    g->FillRect(mWidth - 12, 24, 12, mHeight - 36);
    g->FillRect(24, mHeight - 12, mWidth - 24, 12);
  }
  int y = c.mTop + b.mTop;
  if (!mHeader.empty()) {
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(COLOR_HEADER));
    int baseline = y - mHeaderFont->GetAscentPadding() + mHeaderFont->GetAscent();
    DrawCenteredText(g, baseline, mHeader);
    y = baseline - mHeaderFont->GetAscent() + mHeaderFont->GetHeight() + mHeaderGap;
  }
  g->SetFont(mLinesFont);
  g->SetColor(GetColor(COLOR_LINES));
  y += DrawTextWrapped(g, Rect(b.mLeft + c.mLeft + 2, y, mWidth - c.mRight - b.mLeft - c.mLeft - b.mRight - 4, 0),
                       mLines, mLinesFont->GetLineSpacing() + mLineSpacingOffset,
                       mLinesJustification);
  if (!mFooter.empty() && mButtonMode != BUTTONS_FOOTER) {
    y += mHeaderFont->GetLineSpacing() + 8;
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(COLOR_FOOTER));
    DrawCenteredText(g, y, mFooter);
  }
}

void Dialog::MouseButtonDown(int x, int y, int, int clickCount) {
  if (clickCount != 1)
    return;
  if (gAppBase)
    gAppBase->SetCursorKind(CURSOR_DRAGGING);
  mDragging = true;
  mGrabX = x;
  mGrabY = y;
}

void Dialog::MouseDrag(int x, int y) {
  if (!mDragging)
    return;
  int managerWidth = mWidgetManager ? mWidgetManager->mWidth : 0;
  int managerHeight = mWidgetManager ? mWidgetManager->mHeight : 0;
  // x and y are relative to the dialog, so adding mX and subtracting the grab point gives the new
  // corner. The limits below let it pass each edge of the manager by at most 8 pixels.
  int nx = mX + x - mGrabX;
  int ny = mY + y - mGrabY;
  if (nx < -8)
    nx = -8;
  else if (nx + mWidth > managerWidth + 8)
    nx = managerWidth - mWidth + 8;
  if (ny < -8)
    ny = -8;
  else if (ny + mHeight > managerHeight + 8)
    ny = managerHeight - mHeight + 8;
  // Takes the grab point anew from the limited position, so that the dialog follows as soon as the
  // pointer turns back. With mX 0, grab 50 and x 20, nx is held from -30 to -8 and the new grab is
  // 28. This has to come before Move, as it needs the old mX and mY.
  mGrabX = std::clamp(mX - nx + x, 8, std::max(8, mWidth - 9));
  mGrabY = std::clamp(mY - ny + y, 8, std::max(8, mHeight - 9));
  Move(nx, ny);
}

void Dialog::MouseButtonUp(int, int, int, int) {
  if (!mDragging)
    return;
  if (gAppBase)
    gAppBase->SetCursorKind(CURSOR_POINTER);
  mDragging = false;
}

void Dialog::ButtonPressed(int id) {
  if (id != ID_YES && id != ID_NO)
    return;
  if (mDialogListener)
    mDialogListener->DialogButtonPressed(mDialogId, id);
}

void Dialog::ButtonClicked(int id) {
  if (id != ID_YES && id != ID_NO)
    return;
  // The answer is stored before the listener runs, because the listener may close the dialog.
  mResult = id;
  mWaitState->result = id;
  if (mDialogListener)
    mDialogListener->DialogButtonClicked(mDialogId, id);
}

int Dialog::WaitForResult(bool autoKill) {
  // The loop step may dismiss and delete this dialog; the shared state tells.
  std::shared_ptr<WaitState> state = mWaitState;
  LumoAppBase* app = gAppBase;
  // state->alive is tested before any member is read, since the dialog may have been deleted
  // during the last step. The loop also ends when the dialog leaves its manager, and does not
  // start without an application.
  while (app && state->alive && mWidgetManager && state->result == INT_MAX) {
    if (!app->RunLoopStep(nullptr) || !state->alive)
      break;
  }
  // Only a click answers: a dismissal without one gives INT_MAX, whether the dialog is
  // still queued for deletion or already gone (the dismissal's own 0 is not an answer).
  int result = state->result;
  // Comparing with this guards against another dialog that is registered under the same id.
  if (autoKill && state->alive && app && app->FindDialog(mDialogId) == this) {
    // Closed through the application, which removes it and deletes it after the
    // current update.
    app->CloseDialogById(mDialogId);
  } else if (autoKill && state->alive && app) {
    // Not one of the application's dialogs: out of the tree and its modal layer, then
    // deleted after the current update.
    if (mParent)
      mParent->RemoveWidget(this);
    if (app->mWidgetManager)
      app->mWidgetManager->RemoveModalLayer(this);
    app->DeferWidgetDelete(this);
  }
  return result;
}

} // namespace Lumo
