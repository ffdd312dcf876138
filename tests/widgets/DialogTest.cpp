/*
 * Tests the dialog's layout, its button reports, dragging, the waiting loop and its drawing.
 * Clicks travel from the window manager to a dialog button, from there to the dialog, which stores
 * the result, and on to the application, whose overrides log them. The fixture therefore replaces
 * the application of its base with one that listens. Make returns a dialog the test owns; one that
 * was added to the manager has to be removed from it before it is deleted, unless WaitForResult
 * does both.
 */
#include "WidgetTestSupport.h"

#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"

using namespace WidgetTest;
using Lumo::Dialog;

namespace {

// An application that hears the dialogs' buttons, as the real one does.
class ListeningApp : public App {
public:
  void DialogButtonPressed(int d, int b) override { log.push_back("pressed " + std::to_string(d) + " " + std::to_string(b)); }
  void DialogButtonClicked(int d, int b) override { log.push_back("clicked " + std::to_string(d) + " " + std::to_string(b)); }
  std::vector<std::string> log;
};

class DialogTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    // The manager was built on the old application, so it goes first.
    wm.reset();
    app.reset(); // one application at a time: its destructor clears gAppBase
    // Assigning the new application without the reset above would construct it before the old one
    // is destroyed, and the old destructor would then clear the global that the new one relies on.
    app = std::make_unique<ListeningApp>();
    listening = static_cast<ListeningApp*>(app.get());
    wm = std::make_unique<Lumo::WidgetManager>(app.get());
    wm->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    // The new manager has to be pointed at the recording screen again, since the earlier one was
    // discarded.
    wm->mImage = &screen;
  }
  // The caller owns the returned dialog. Its id is 7, which is the first number in the log
  // entries, and the mode decides whether there are two buttons, one labelled with the footer, or
  // none.
  Dialog* Make(int mode, const std::u16string& footer = u"", Lumo::Image* buttonImage = nullptr) {
    auto* d = new Dialog(nullptr, buttonImage, 7, true, u"Header", u"Some lines", footer, mode);
    d->SetHeaderFont(&font);
    d->SetLinesFont(&font);
    d->SetButtonFont(&font);
    return d;
  }
  ListeningApp* listening = nullptr;
  FixedFont font;
};

TEST_F(DialogTest, ButtonModesLayoutAndLabels) {
  // Only the OK text is stored, so the first button shows the table's text and the second its
  // built-in "CANCEL".
  app->StoreString("DIALOG_BUTTON_OK", u"Fine");
  std::unique_ptr<Dialog> d(Make(Dialog::BUTTONS_OK_CANCEL));
  wm->AddWidget(d.get());
  d->Resize(200, 120, 400, 200);
  ASSERT_NE(d->mSecondButton, nullptr);
  EXPECT_EQ(d->mFirstButton->mLabel, u"Fine") << "from the string table";
  EXPECT_EQ(d->mSecondButton->mLabel, u"CANCEL");
  // The inset is 24 on each side and the gap between buttons 8: (400 - 48 - 8) / 2 = 172.
  // Positions include the dialog's own 200 and 120, because the buttons are not its children. The
  // second starts at 224 + 172 + 8.
  EXPECT_EQ(d->mFirstButton->GetRect(), Lumo::Rect(224, 120 + 200 - 24 - 24, 172, 24));
  EXPECT_EQ(d->mSecondButton->mX, 224 + 180);
  EXPECT_EQ(d->mFirstButton->mParent, wm.get()) << "the buttons are top-level widgets";
  EXPECT_EQ(d->mFirstButton->GetColor(0), Lumo::Color(0, 0, 0)) << "no button image: black labels";
  // raising the dialog keeps its buttons just in front of it
  Lumo::Widget other;
  wm->AddWidget(&other);
  wm->BringToFront(d.get());
  // From back to front; the other widget, added last, has dropped to index 0.
  std::vector<Lumo::Widget*> order(wm->mWidgets.begin(), wm->mWidgets.end());
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[1], d.get());
  EXPECT_EQ(order[2], d->mFirstButton);
  EXPECT_EQ(order[3], d->mSecondButton);
  wm->RemoveWidget(&other);
  wm->RemoveWidget(d.get());
  EXPECT_TRUE(wm->mWidgets.empty()) << "the buttons leave with the dialog";

  RecordingImage buttonImage(30, 30);
  std::unique_ptr<Dialog> footer(Make(Dialog::BUTTONS_FOOTER, u"Continue", &buttonImage));
  footer->Resize(0, 0, 400, 300);
  EXPECT_EQ(footer->mSecondButton, nullptr);
  EXPECT_EQ(footer->mFirstButton->mLabel, u"Continue");
  // One button takes the full inner width, 400 - 48 = 352, and its height is that of the image,
  // 30.
  EXPECT_EQ(footer->mFirstButton->GetRect(), Lumo::Rect(24, 300 - 24 - 30, 352, 30));
  EXPECT_EQ(footer->mFirstButton->GetColor(0), Lumo::Color(255, 255, 255));
  // header 13, gap 10, lines one row of 13, the button row 8 + 30 + 8; the footer is the label
  EXPECT_EQ(footer->GetPreferredHeight(400), 48 + 13 + 10 + 13 + 8 + 30 + 8);
  std::unique_ptr<Dialog> none(Make(Dialog::BUTTONS_NONE, u"Footer"));
  EXPECT_EQ(none->mFirstButton, nullptr);
  // With no button, the footer is drawn as text instead: a gap of 8 and one row of 13 replace the
  // button row.
  EXPECT_EQ(none->GetPreferredHeight(400), 48 + 13 + 10 + 13 + 8 + 13);
}

TEST_F(DialogTest, ButtonsReportThroughTheApplicationAndSetTheResult) {
  std::unique_ptr<Dialog> d(Make(Dialog::BUTTONS_YES_NO));
  wm->AddWidget(d.get());
  d->Resize(200, 120, 400, 200);
  // Taken from the live button, so the click hits it whatever the layout.
  Lumo::Rect no = d->mSecondButton->GetRect();
  wm->MouseMove(no.mX + 5, no.mY + 5);
  wm->MouseDown(no.mX + 5, no.mY + 5, 1);
  wm->MouseUp(no.mX + 5, no.mY + 5, 1);
  EXPECT_EQ(listening->log, (std::vector<std::string>{"pressed 7 1001", "clicked 7 1001"}));
  EXPECT_EQ(d->mResult, 1001);
  // Called directly with an id that belongs to neither button.
  d->ButtonClicked(5);
  EXPECT_EQ(d->mResult, 1001) << "foreign ids are ignored";
  wm->RemoveWidget(d.get());
}

TEST_F(DialogTest, DraggingIsClampedAndNeedsASingleClick) {
  std::unique_ptr<Dialog> d(Make(Dialog::BUTTONS_NONE));
  wm->AddWidget(d.get());
  d->Resize(300, 200, 200, 100);
  wm->MouseMove(310, 210);
  // The press lands 10 pixels inside the dialog's corner, and that offset is kept while dragging.
  wm->MouseDown(310, 210, 1);
  EXPECT_EQ(app->mCursorNum, Lumo::CURSOR_DRAGGING);
  wm->MouseMove(0, 0);
  // Following the mouse to 0 would give -10. Up to 8 pixels may hang over an edge, so the dialog
  // stops at -8, and on the far side at 800 - 200 + 8 = 608 and 600 - 100 + 8 = 508.
  EXPECT_EQ(d->mX, -8);
  EXPECT_EQ(d->mY, -8);
  wm->MouseMove(2000, 2000);
  EXPECT_EQ(d->mX, 608);
  EXPECT_EQ(d->mY, 508);
  // The grabbed point has to stay within the dialog, at least 8 pixels from its edges, even with
  // the mouse far outside the screen.
  EXPECT_GE(d->mGrabX, 8);
  EXPECT_LE(d->mGrabX, 200 - 9);
  wm->MouseUp(2000, 2000, 1);
  EXPECT_FALSE(d->mDragging);
  EXPECT_EQ(app->mCursorNum, Lumo::CURSOR_POINTER);
  Lumo::Point at = d->GetAbsPos();
  wm->MouseMove(at.mX + 50, at.mY + 50);
  wm->MouseDown(at.mX + 50, at.mY + 50, 2);
  EXPECT_FALSE(d->mDragging) << "a double click does not drag";
  wm->MouseUp(at.mX + 50, at.mY + 50, 1);
  wm->RemoveWidget(d.get());
}

TEST_F(DialogTest, WaitForResultEndsOnClickDetachOrDeletion) {
  Dialog* d = Make(Dialog::BUTTONS_YES_NO);
  wm->AddWidget(d);
  d->Resize(200, 120, 400, 200);
  // onStep stands in the application's loop, so the click happens while WaitForResult is running.
  // The hover flag is set by hand because no mouse move was sent, and a release counts as a click
  // only over the button.
  app->onStep = [&] {
    d->mSecondButton->mIsOver = true;
    d->mSecondButton->MouseButtonUp(0, 0, 0, 1);
    return true;
  };
  EXPECT_EQ(d->WaitForResult(true), 1001);
  EXPECT_FALSE(wm->HasWidget(d)) << "removed at once";
  // With true, WaitForResult also disposes of the dialog, but only through the deferred list, so d
  // must not be used after this.
  app->RunDeferredDeletes(); // deleted after the update

  d = Make(Dialog::BUTTONS_YES_NO);
  wm->AddWidget(d);
  app->onStep = [&] {
    // the handler dismisses and deletes the dialog inside the loop step
    wm->RemoveWidget(d);
    delete d;
    return true;
  };
  // The dialog is gone when the step returns, so the loop must notice that without touching its
  // members. INT_MAX reports that no button was chosen.
  EXPECT_EQ(d->WaitForResult(false), INT_MAX);

  d = Make(Dialog::BUTTONS_YES_NO);
  wm->AddWidget(d);
  app->onStep = [] { return false; }; // the application is stopping
  EXPECT_EQ(d->WaitForResult(false), INT_MAX);
  // The wait ended without disposing of the dialog, so the test does it.
  wm->RemoveWidget(d);
  delete d;
}

TEST_F(DialogTest, BuiltInFrameAndTexts) {
  std::unique_ptr<Dialog> d(Make(Dialog::BUTTONS_NONE, u"Foot"));
  d->Resize(0, 0, 200, 150);
  RecordingImage img(300, 300);
  Lumo::Graphics g(&img);
  d->Draw(&g);
  ASSERT_EQ(img.Of("rect").size(), 1u);
  // A 12 pixel inset leaves 176 by 126, and the outline is given one less each way.
  EXPECT_EQ(img.Of("rect")[0].rect, Lumo::Rect(12, 12, 175, 125));
  auto fills = img.Of("fill");
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[1].color.mAlpha, 128) << "shadow";
  auto text = img.Of("text");
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0].text, u"Header");
  EXPECT_EQ(text[0].rect.mX, (200 - 42) / 2);
  EXPECT_EQ(text[0].rect.mY, 24 + 10);
  EXPECT_EQ(text[2].text, u"Foot");
}

} // namespace

namespace {

TEST_F(DialogTest, DialogButtonFaceFromTheFrameImageMovesWhenPressed) {
  RecordingImage frame(30, 30);
  Lumo::DialogButton button(1000, &frame, nullptr);
  button.SetFont(&font);
  button.mLabel = u"OK";
  button.Resize(0, 0, 100, 30);
  auto draw = [&](bool pressed) {
    button.mIsDown = button.mIsOver = pressed;
    RecordingImage img(200, 100);
    Lumo::Graphics g(&img);
    button.Draw(&g);
    // Starts beyond the image's width, so the first face operation replaces it. The smallest x is
    // the left edge of the whole face, however many pieces it is drawn from.
    int minX = 1000;
    for (const Op& o : img.ops)
      if (o.kind != "text")
        minX = std::min(minX, o.rect.mX);
    auto text = img.Of("text");
    // EXPECT and not ASSERT, which returns without a value and cannot be used in a lambda that
    // returns one; hence the -1 for a missing text.
    EXPECT_EQ(text.size(), 1u);
    return std::make_pair(minX, text.empty() ? -1 : text[0].rect.mX);
  };
  auto idle = draw(false);
  auto pressed = draw(true);
  EXPECT_EQ(idle.first, 0);
  EXPECT_EQ(idle.second, (100 - 14) / 2);
  EXPECT_EQ(pressed.first, 1) << "the whole face moves by the press offset";
  EXPECT_EQ(pressed.second, (100 - 14) / 2 + 1);
}

} // namespace
