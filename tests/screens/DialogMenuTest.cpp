/*
 * Tests the sliding dialog boxes and the menus built on them, from the slide itself to what their
 * buttons do. The fixture supplies a 400 x 300 box and 80 x 30 buttons, Settle steps a box until
 * it rests, and Click then presses a button through the manager. That order matters, as a box
 * ignores clicks while it slides. Closing has two stages: the menu leaves the open list at once
 * and is deleted in a later Step, so tests read a box before stepping and look it up by id
 * afterwards.
 */
#include <filesystem>

#include "ScreensFixture.h"
#include "support/TestSupport.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmDeleteMenu.h"
#include "game/screens/ConfirmMenu.h"
#include "game/screens/ConfirmPuzzleSelectMenu.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/TextboxPopup.h"

namespace {

using LumoTest::ScreensTest;

// Counts the calls of each hook, so a test can tell that the right one ran, and ran once.
class CountingConfirm : public Lumo::ConfirmMenu {
public:
  CountingConfirm() : ConfirmMenu(u"T", u"Q", u"yes", u"no") {}
  void OnConfirm() override { ++confirms; }
  void OnCancel() override { ++cancels; }
  int confirms = 0;
  int cancels = 0;
};

class RecordingListener : public Lumo::ButtonListener {
public:
  void ButtonClicked(int id) override { clicked.push_back(id); }
  std::vector<int> clicked;
};

class DialogMenuTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    AddImage(u"Dialog", 400, 300); // centred: (200, 150)
    AddImage(u"ButtonUp", 80, 30);
  }
  // Updates until the box rests; the number of updates it took.
  int Settle(Lumo::DialogMenu* box, float fraction = 1.0f) {
    int frames = 0;
    // The cap keeps a box that never comes to rest from hanging the test run.
    while (box->IsSliding() && frames < 1000) {
      Step(1, fraction);
      ++frames;
    }
    return frames;
  }
  // Uses the absolute position because a button's own x and y are relative to its parent. Five
  // pixels in from the corner lies inside the 80 x 30 buttons. Nothing is stepped here, so effects
  // seen right after a Click come from the mouse calls themselves.
  void Click(Lumo::Button* b) {
    Lumo::Point p = b->GetAbsPos();
    Manager()->MouseMove(p.mX + 5, p.mY + 5);
    Manager()->MouseDown(p.mX + 5, p.mY + 5, 1);
    Manager()->MouseUp(p.mX + 5, p.mY + 5, 1);
  }
};

TEST_F(DialogMenuTest, TheBoxRisesOvershootsAndRestsCentredBeforeItsButtonsWork) {
  auto* box = new CountingConfirm();
  EXPECT_EQ(box->mY, 600);
  Lumo::ShowMenu(box);
  EXPECT_TRUE(box->mConfirmButton->mDisabled);
  Step();
  EXPECT_EQ(box->mY, 570);
  Click(box->mConfirmButton); // during the slide: nothing
  EXPECT_EQ(box->confirms, 0);
  int lowest = box->mY;
  // Starts at 1 because the Step above already made the first move, from 600 to 570.
  int frames = 1;
  while (box->IsSliding()) {
    Step();
    ++frames;
    lowest = std::min(lowest, box->mY);
  }
  // Fifteen steps of 30 go from 600 to 150, and the sixteenth is cut at 144, 6 above the resting
  // place. The settling step of 15 is then cut at 150.
  EXPECT_EQ(lowest, 144);
  EXPECT_EQ(frames, 17); // 16 rising at 30 (456 pixels), 1 settling at 15
  EXPECT_EQ(box->mY, 150);
  EXPECT_FALSE(box->mConfirmButton->mDisabled);
  // Confirm on the right, cancel on the left, on one line.
  EXPECT_EQ(box->mConfirmButton->GetRect(), Lumo::Rect(260, 280, 80, 30));
  EXPECT_EQ(box->mCancelButton->GetRect(), Lumo::Rect(60, 280, 80, 30));

  // Half fractions: 31 rising at 15, 1 settling at 7.5, the same resting place.
  auto* slow = new CountingConfirm();
  Lumo::ShowMenu(slow);
  EXPECT_EQ(Settle(slow, 0.5f), 32);
  EXPECT_EQ(slow->mY, 150);
}

TEST_F(DialogMenuTest, ConfirmAndCancelEachRunTheirActionAndCloseTheBox) {
  for (bool confirm : {true, false}) {
    auto* box = new CountingConfirm();
    Lumo::ShowMenu(box);
    Settle(box);
    Click(confirm ? box->mConfirmButton : box->mCancelButton);
    // The box has left the open list by now, but it is not deleted until the Step below, so its
    // counters can still be read.
    EXPECT_EQ(box->confirms, confirm ? 1 : 0);
    EXPECT_EQ(box->cancels, confirm ? 0 : 1);
    EXPECT_TRUE(mApp->mOpenMenus.empty());
    Step();
    EXPECT_EQ(mApp->CountDialogs(), 0);
  }
}

TEST_F(DialogMenuTest, ABoxCoveredWhileSlidingGetsItsButtonsBackWhenInFrontAgain) {
  Lumo::LocalizedText[u"first_text"] = u"Careful";
  auto* notice = new Lumo::NoticeMenu(u"first_title", u"first_text");
  EXPECT_EQ(notice->mText, u"Careful");
  Lumo::ShowMenu(notice);
  // Three of the 17 steps a slide takes, so the box is still moving when it gets covered.
  Step(3);
  // A second notice on top while the first still slides, and a pause meanwhile.
  auto* second = new Lumo::NoticeMenu(u"a", u"b");
  Lumo::ShowMenu(second);
  mApp->OnFocusLost();
  // Forty steps outlast a whole slide, so the covered box comes to rest during the pause. Reaching
  // its place must not enable its button while another menu is in front.
  Step(40);
  mApp->OnFocusGained();
  EXPECT_FALSE(notice->IsSliding());
  EXPECT_TRUE(notice->mButton->mDisabled); // behind the second one
  Settle(second);
  Click(second->mButton);
  Step();
  EXPECT_EQ(mApp->mActiveMenu, notice);
  EXPECT_FALSE(notice->mButton->mDisabled);
  Click(notice->mButton);
  EXPECT_TRUE(mApp->mOpenMenus.empty());
}

TEST_F(DialogMenuTest, TextboxPopupReportsItsOkButtonOnlyToItsOwner) {
  Lumo::Image* picture = AddImage(u"picture", 300, 200);
  RecordingListener owner;
  auto* popup = new Lumo::TextboxPopup(100, 50, picture, &owner);
  EXPECT_EQ(popup->GetRect(), Lumo::Rect(100, 50, 300, 200));
  // In the popup's own coordinates, centred across its width: (300 - 80) / 2 = 110.
  EXPECT_EQ(popup->mOkButton->GetRect(), Lumo::Rect(110, 120, 80, 30));
  Lumo::ShowMenu(popup);
  Step();
  Click(popup->mOkButton);
  // The button starts disabled, so this click reaches nobody until EnableOkButton is called.
  EXPECT_TRUE(owner.clicked.empty());
  popup->EnableOkButton();
  Click(popup->mOkButton);
  EXPECT_EQ(owner.clicked, std::vector<int>{popup->mOkButton->mId});
  EXPECT_TRUE(IsOpen(popup)); // the owner decides when it closes
  // Closed and stepped away before the test returns, because the popup reports to owner, which is
  // a local variable.
  popup->Close();
  Step();
}

} // namespace

namespace {

TEST_F(DialogMenuTest, TheQuitQuestionClaimsSavedProgressOnlyWhileSavesSucceed) {
  Lumo::LocalizedText[u"quit_text"] = u"Leave? Your progress is saved.";
  Lumo::LocalizedText[u"quit_text_unsaved"] = u"Leave? Your progress could not be saved.";
  LumoTest::TempDir dir;
  Lumo::ProfileManager::SetProfileFolder(dir.Path().string());
  std::filesystem::create_directory(dir.Path() / "profiles.xml.tmp"); // the save cannot write
  EXPECT_FALSE(Lumo::ProfileManager::SaveProfiles());
  // The text is chosen when the box is built, so each save result is checked on a fresh box.
  EXPECT_EQ(Lumo::ConfirmQuitMenu().mText, u"Leave? Your progress could not be saved.");
  std::filesystem::remove(dir.Path() / "profiles.xml.tmp");
  EXPECT_TRUE(Lumo::ProfileManager::SaveProfiles());
  EXPECT_EQ(Lumo::ConfirmQuitMenu().mText, u"Leave? Your progress is saved.");
  // The folder is a static setting that would outlive this test's temporary directory, so it is
  // replaced here.
  Lumo::ProfileManager::SetProfileFolder("");
}

TEST_F(DialogMenuTest, DeleteQuestionNamesThePlayerInItsText) {
  struct Case {
    std::u16string format, shown;
  } cases[] = {{u"Delete %s for good?", u"Delete Ann for good?"},
               {u"Delete %d?", u"Delete %d?"}}; // a text that does not fit stays as written
  for (const auto& c : cases) {
    Lumo::LocalizedText[u"delete_text"] = c.format;
    Lumo::ConfirmDeleteMenu box(u"Ann", nullptr);
    EXPECT_EQ(box.mText, c.shown);
    box.OnConfirm(); // without an owner: nothing
  }
}

} // namespace

namespace {

TEST_F(DialogMenuTest, LeavingForThePuzzleListReplacesEveryOpenMenu) {
  auto* play = new Lumo::Menu();
  Lumo::ShowMenu(play);
  auto* box = new Lumo::ConfirmPuzzleSelectMenu(0, 0);
  Lumo::ShowMenu(box);
  Settle(box);
  // Kept because the Step below deletes both menus. After that their pointers must not be used,
  // and only the ids can show that they are gone.
  int playId = play->mDialogId, boxId = box->mDialogId;
  Click(box->mConfirmButton);
  EXPECT_FALSE(IsOpen(play));
  EXPECT_FALSE(IsOpen(box));
  Step(); // both are deleted now
  EXPECT_EQ(mApp->FindDialog(playId), nullptr);
  EXPECT_EQ(mApp->FindDialog(boxId), nullptr);
  for (Lumo::Menu* m : mApp->mOpenMenus)
    EXPECT_NE(dynamic_cast<Lumo::PuzzleSelectMenu*>(m), nullptr);
}

} // namespace
