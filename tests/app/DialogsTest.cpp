/*
 * Follows dialogs through the application from opening to deletion: where they are placed, their
 * modal layer, replacement under the same id, button numbers and waiting for an answer. DialogApp
 * creates FixedDialog objects, records the hooks and button calls it receives, and replaces the
 * loop step so that a test decides what happens during a wait. Dismissing a dialog only queues it
 * for deletion, so the tests can still read it until RunDeferredDeletes is called.
 */
#include <climits>
#include <functional>
#include <string>

#include "AppFixture.h"
#include "widgets/Dialog.h"

namespace {

class FixedDialog : public Lumo::Dialog {
public:
  explicit FixedDialog(int id, bool modal = true)
      : Dialog(nullptr, nullptr, id, modal, u"Header", u"Lines", u"", BUTTONS_OK_CANCEL) {}
  // The same height for each width, so the expected rectangle does not depend on fonts or text.
  int GetPreferredHeight(int) override { return 100; }
};

class DialogApp : public TestApp {
public:
  Lumo::Dialog* NewDialog(int id, bool modal, const std::u16string&, const std::u16string&, const std::u16string&,
                          int) override {
    // The texts and the button choice are dropped; FixedDialog supplies its own.
    return new FixedDialog(id, modal);
  }
  void OnModalDialogOpened() override { events.push_back("opened"); }
  void OnModalDialogClosed() override {
    // The number of layers at the moment of the call shows whether the hook ran before or after
    // the layer was removed.
    events.push_back("closed with " + std::to_string(mWidgetManager->mModalLayers.size()) + " layers");
  }
  void ButtonPressed(int id) override { events.push_back("pressed " + std::to_string(id)); }
  void ButtonClicked(int id) override { events.push_back("clicked " + std::to_string(id)); }
  // The wait's loop steps run only what the test gives them.
  bool RunLoopStep(bool*) override {
    // No messages are handled and no updates run here, so during a wait it is up to onStep to
    // change the dialog.
    if (onStep)
      onStep();
    return true;
  }
  std::function<void()> onStep;
  void CloseDialogById(int id) override {
    // Noted first, then passed on, so the dialog really closes.
    closed.push_back(id);
    TestApp::CloseDialogById(id);
  }
  std::vector<std::string> events;
  std::vector<int> closed;
};

class DialogsTest : public AppFixture {
protected:
  DialogApp& MakeDialogApp() {
    auto a = std::make_unique<DialogApp>();
    // Taken before the move, which hands over ownership but leaves the object in place, so the
    // reference stays valid.
    DialogApp& r = *a;
    app = std::move(a);
    return r;
  }
};

TEST_F(DialogsTest, AWidthlessDialogIsCentredAndAModalOneGetsItsLayer) {
  DialogApp& a = MakeDialogApp();
  size_t layers = a.mWidgetManager->mModalLayers.size();
  Lumo::Dialog* d = a.OpenDialog(5, true, u"h", u"l", u"", Lumo::Dialog::BUTTONS_OK_CANCEL);
  ASSERT_NE(d, nullptr);
  // Across, (800 - 400) / 2 gives 200. The top at 120 is higher than the exact middle, which would
  // be 250.
  EXPECT_EQ(d->GetRect(), Lumo::Rect(200, 120, 400, 100));
  EXPECT_EQ(a.FindDialog(5), d);
  EXPECT_EQ(a.CountDialogs(), 1);
  EXPECT_EQ(a.mWidgetManager->mModalLayers.size(), layers + 1);
  EXPECT_EQ(a.events, std::vector<std::string>{"opened"});

  a.events.clear();
  EXPECT_TRUE(a.DismissDialog(5, true, true));
  EXPECT_EQ(a.events, std::vector<std::string>{"closed with " + std::to_string(layers + 1) + " layers"})
      << "the hook comes before the layer goes";
  EXPECT_EQ(a.mWidgetManager->mModalLayers.size(), layers);
  // Still readable because the dialog is only queued for deletion at this point.
  EXPECT_EQ(d->mResult, 0) << "an unanswered dialog ends with 0";
  EXPECT_EQ(a.CountDialogs(), 0);
  EXPECT_FALSE(a.DismissDialog(5, true, true)) << "not open: nothing";
  a.RunDeferredDeletes();
}

TEST_F(DialogsTest, ReopeningAnIdReplacesTheOldDialog) {
  DialogApp& a = MakeDialogApp();
  Lumo::Dialog* first = a.OpenDialog(7, false, u"", u"", u"", 0);
  // Answered before it is replaced, to show that the replacement does not overwrite the answer
  // with 0.
  first->mResult = Lumo::Dialog::ID_OK;
  Lumo::Dialog* second = a.OpenDialog(7, false, u"", u"", u"", 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(a.FindDialog(7), second);
  EXPECT_EQ(a.CountDialogs(), 1);
  EXPECT_EQ(a.mDialogList, std::list<Lumo::Dialog*>{second});
  EXPECT_EQ(a.mDeferredDeletes.size(), 1u) << "the old one is deleted after the update";
  EXPECT_EQ(a.mDeferredDeletes.front().second, first);
  EXPECT_EQ(first->mResult, Lumo::Dialog::ID_OK) << "a given answer stays";

  // Handling it as a replacement would queue the open dialog itself for deletion.
  a.AttachDialogAs(7, second); // the same one again: refused
  EXPECT_EQ(a.FindDialog(7), second);
  EXPECT_EQ(a.mDeferredDeletes.size(), 1u);
  a.RunDeferredDeletes();
}

TEST_F(DialogsTest, TheStandardButtonsBecomeApplicationButtons) {
  DialogApp& a = MakeDialogApp();
  a.DialogButtonClicked(7, 1000);
  a.DialogButtonClicked(7, 1001);
  a.DialogButtonPressed(7, 1000);
  a.DialogButtonPressed(7, 1001);
  a.DialogButtonClicked(7, 1002);
  a.DialogButtonPressed(7, 0);
  // Button 1000 becomes 2000 plus the dialog's id and 1001 becomes 3000 plus it, so id 7 gives
  // 2007 and 3007. The calls with 1002 and 0 report nothing.
  EXPECT_EQ(a.events, (std::vector<std::string>{"clicked 2007", "clicked 3007", "pressed 2007", "pressed 3007"}));
}

TEST_F(DialogsTest, AWaitEndedByADismissalAnswersTheSameWhenTheDialogGoes) {
  DialogApp& a = MakeDialogApp();
  for (bool deletedInTheStep : {false, true})
    for (bool autoKill : {false, true}) {
      SCOPED_TRACE(std::string(deletedInTheStep ? "deleted in the step" : "deleted later") +
                   (autoKill ? ", auto kill" : ""));
      Lumo::Dialog* d = a.OpenDialog(5, true, u"H", u"L", u"", Lumo::Dialog::BUTTONS_OK_CANCEL);
      ASSERT_NE(d, nullptr);
      a.onStep = [&] {
        a.DismissDialog(5, true, true);
        // Here the dialog is destroyed while its own WaitForResult is still running, so the answer
        // cannot depend on reading the dialog afterwards.
        if (deletedInTheStep)
          a.RunDeferredDeletes();
      };
      // INT_MAX sets a dismissal apart from a button's id, and it is the same in all four
      // combinations.
      EXPECT_EQ(d->WaitForResult(autoKill), INT_MAX) << "no button was clicked";
      // The function holds references to variables of this loop, so it must not outlive them.
      a.onStep = nullptr;
      a.RunDeferredDeletes();
      EXPECT_TRUE(a.mDeferredDeletes.empty());
    }
}

TEST_F(DialogsTest, AnEndedWaitClosesTheDialogThroughTheApplication) {
  DialogApp& a = MakeDialogApp();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  Lumo::Dialog* d = a.OpenDialog(5, true, u"H", u"L", u"", Lumo::Dialog::BUTTONS_OK_CANCEL);
  ASSERT_NE(d, nullptr);
  // Forgets closes recorded up to now, so that the list shows only what the wait does.
  a.closed.clear();
  // The click arrives while the wait runs the loop.
  a.onStep = [d] { d->ButtonClicked(1001); };
  // The wait returns the id of the clicked button as it is, without the conversion to an
  // application button.
  EXPECT_EQ(d->WaitForResult(true), 1001);
  EXPECT_EQ(a.closed, std::vector<int>{5}) << "the application's own close (a game menu leaves its menu list there)";
  EXPECT_EQ(a.FindDialog(5), nullptr);
  EXPECT_FALSE(a.mWidgetManager->HasWidget(d));
  EXPECT_TRUE(a.mWidgetManager->mModalLayers.empty());
}

} // namespace
