/*
 * Checks the stack of open menus: which one is active, who has the keyboard focus, and which
 * widgets are disabled while another menu or a pause holds them. Showing a menu puts it on top and
 * suspends the one below; closing takes effect in two stages, with the object removed in the next
 * step, so the tests step before they look at the result. The pause uses the same disabling of
 * children and adds a count of focus losses. The last test covers geometry, ids and opaque
 * backdrops on menus that are built but never shown.
 */
#include "ScreensFixture.h"
#include "game/screens/Board.h"
#include "game/play/ActiveWidget.h"
#include "game/screens/Button.h"
#include "graphics/MemoryImage.h"

#include <vector>

namespace {

using LumoTest::ScreensTest;

// Records what it saw when it received the focus.
class ProbeMenu : public Lumo::Menu {
public:
  // The count is taken before the base class runs, so it shows the children present at the moment
  // the focus arrives.
  void GotFocus() override {
    childrenAtFocus = static_cast<int>(mWidgets.size());
    Menu::GotFocus();
  }
  // Stays -1 until the menu first receives the focus, which tells that apart from a focus with no
  // children.
  int childrenAtFocus = -1;
};

// The disabled button matters as much as the enabled one: it shows whether a resumed menu restores
// earlier states or simply enables all its children.
class MenuStackTest : public ScreensTest {
protected:
  // A menu with one enabled and one disabled button, shown.
  ProbeMenu* ShowWithButtons(Lumo::Button** enabled, Lumo::Button** disabled) {
    auto* menu = new ProbeMenu();
    *enabled = menu->AddTextButton(u"a", 100, 100, nullptr, nullptr, nullptr, nullptr);
    *disabled = menu->AddTextButton(u"b", 100, 200, nullptr, nullptr, nullptr, nullptr);
    (*disabled)->SetDisabled(true);
    Lumo::ShowMenu(menu);
    return menu;
  }
};

TEST_F(MenuStackTest, ANewerMenuDisablesTheOlderOneWhichGetsBackItsStatesAndFocus) {
  Lumo::Button *on = nullptr, *off = nullptr;
  ProbeMenu* first = ShowWithButtons(&on, &off);
  EXPECT_EQ(first->childrenAtFocus, 2); // children join before the focus
  EXPECT_EQ(mApp->mActiveMenu, first);

  auto* second = new ProbeMenu();
  Lumo::ShowMenu(second);
  EXPECT_EQ(mApp->mActiveMenu, second);
  EXPECT_TRUE(first->mInactive);
  EXPECT_TRUE(on->mDisabled);
  EXPECT_TRUE(off->mDisabled);

  EXPECT_EQ(Manager()->mFocusWidget, second);
  // The older menu gets its states and focus back after the step that follows this call.
  second->Close();
  Step();
  EXPECT_FALSE(IsOpen(second));
  EXPECT_EQ(mApp->mActiveMenu, first);
  EXPECT_EQ(Manager()->mFocusWidget, first);
  EXPECT_FALSE(first->mInactive);
  EXPECT_FALSE(on->mDisabled);
  EXPECT_TRUE(off->mDisabled);
}

TEST_F(MenuStackTest, ClosingAMenuThatIsNotActiveLeavesTheActiveOneAlone) {
  auto* first = new ProbeMenu();
  auto* second = new ProbeMenu();
  Lumo::ShowMenu(first);
  Lumo::ShowMenu(second);
  // The first menu lies beneath the second, so its removal must not hand the focus or the active
  // role to anyone.
  first->Close();
  Step();
  EXPECT_EQ(mApp->mActiveMenu, second);
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  // The last menu closed: nothing is active, and the pause touches no freed menu.
  second->Close();
  Step();
  EXPECT_EQ(mApp->mActiveMenu, nullptr);
  EXPECT_TRUE(mApp->mOpenMenus.empty());
  mApp->OnFocusLost();
  mApp->OnFocusGained();
}

TEST_F(MenuStackTest, AMenuClosedWhileBeingBuiltNeverStaysOpen) {
  auto* menu = new ProbeMenu();
  menu->Close();
  Lumo::ShowMenu(menu);
  EXPECT_TRUE(mApp->mOpenMenus.empty());
  // The id is read before the step, because the closed menu is still alive here and gone
  // afterwards.
  EXPECT_EQ(mApp->FindDialog(menu->mDialogId), nullptr);
  Step();
  EXPECT_EQ(mApp->CountDialogs(), 0);
}

TEST_F(MenuStackTest, QueuedMenusCloseTogetherAfterTheNextScreenOpens) {
  // With nothing open, queuing and closing must do nothing and leave the queue empty.
  mApp->QueueAllMenusForClose();
  mApp->CloseQueuedMenus();
  EXPECT_TRUE(mApp->mCloseQueue.empty());

  auto* a = new ProbeMenu();
  auto* b = new ProbeMenu();
  Lumo::ShowMenu(a);
  Lumo::ShowMenu(b);
  mApp->QueueAllMenusForClose();
  // Queued menus leave the open list at once but wait in the close queue. The next screen
  // therefore opens alone, and closing the old ones does not bring an old menu back to the front.
  EXPECT_TRUE(mApp->mOpenMenus.empty());
  EXPECT_EQ(mApp->mCloseQueue.size(), 2u);
  auto* next = new ProbeMenu();
  Lumo::ShowMenu(next);
  mApp->CloseQueuedMenus();
  Step();
  EXPECT_TRUE(mApp->mCloseQueue.empty());
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  EXPECT_EQ(mApp->mOpenMenus.front(), next);
  EXPECT_EQ(mApp->mActiveMenu, next);
  EXPECT_EQ(Manager()->mFocusWidget, next);
  EXPECT_EQ(mApp->CountDialogs(), 1);
  // The next screen goes on like any menu: a box over it, closed again.
  auto* box = new ProbeMenu();
  Lumo::ShowMenu(box);
  EXPECT_EQ(Manager()->mFocusWidget, box);
  box->Close();
  Step();
  EXPECT_EQ(mApp->mActiveMenu, next);
  EXPECT_EQ(Manager()->mFocusWidget, next);
}

TEST_F(MenuStackTest, PauseCountsFocusLossesAndHoldsTheActiveMenuAndTheBoard) {
  Lumo::Button *on = nullptr, *off = nullptr;
  ProbeMenu* menu = ShowWithButtons(&on, &off);
  mApp->mBoard = new Lumo::Board(mApp.get());
  // A child gets the focus, not the menu, so that the end of the pause can be checked for
  // returning it to the same widget.
  Manager()->SetFocus(on);

  mApp->OnFocusLost();
  mApp->OnFocusLost();
  // Losses nest: the count goes 2, then 1 with everything still held, then 0 with everything
  // released. One more gain leaves it at 0 instead of going negative.
  EXPECT_EQ(mApp->mPauseCount, 2);
  EXPECT_TRUE(mApp->mBoard->mPaused);
  EXPECT_TRUE(on->mDisabled);
  mApp->OnFocusGained();
  EXPECT_TRUE(on->mDisabled);
  mApp->OnFocusGained();
  EXPECT_EQ(mApp->mPauseCount, 0);
  EXPECT_FALSE(mApp->mBoard->mPaused);
  EXPECT_FALSE(on->mDisabled);
  EXPECT_TRUE(off->mDisabled);
  EXPECT_EQ(Manager()->mFocusWidget, on); // the child that had the focus has it again
  mApp->OnFocusGained();
  EXPECT_EQ(mApp->mPauseCount, 0);
  EXPECT_FALSE(menu->mInactive);
}

TEST_F(MenuStackTest, SizeAndPlaceFollowTheBackground) {
  Lumo::Image* box = AddImage(u"box", 301, 201);
  struct Case {
    Lumo::Image* background;
    bool popup, centred;
    // With odd sizes the rounding shows: 800/2 - 301/2 is 400 - 150 = 250 and 600/2 - 201/2 is 300
    // - 100 = 200, while (800 - 301)/2 would give 249.
    Lumo::Rect rect;
    int overlay;
  } cases[] = {{nullptr, false, false, Lumo::Rect(0, 0, 800, 600), 1},
               {box, true, true, Lumo::Rect(250, 200, 301, 201), 2},
               {box, false, false, Lumo::Rect(0, 0, 301, 201), 1}};
  for (const auto& c : cases) {
    // Read before the constructor runs, since building a menu takes this id and advances the
    // counter by one.
    int id = Lumo::gNextWidgetId;
    Lumo::Menu menu(c.background, c.popup, c.centred);
    EXPECT_EQ(menu.mDialogId, id);
    EXPECT_EQ(Lumo::gNextWidgetId, id + 1);
    EXPECT_EQ(menu.GetRect(), c.rect);
    EXPECT_EQ(menu.mOverlayPriority, c.overlay);
    EXPECT_EQ(menu.IsPopup(), c.popup);
  }
  // A full-size backdrop covers what lies beneath only where no pixel lets it show.
  struct Backdrop {
    int w, h;
    uint32_t corner; // the top-left pixel; the rest is opaque
    bool covers;
  } backdrops[] = {{800, 600, 0xFF336699, true},
                   {800, 600, 0x80336699, false},
                   {800, 600, 0x00000000, false},
                   {800, 599, 0xFF336699, false}};
  for (const auto& b : backdrops) {
    Lumo::MemoryImage picture;
    std::vector<uint32_t> bits(size_t(b.w) * size_t(b.h), 0xFF102030);
    bits[0] = b.corner;
    picture.SetBits(bits.data(), b.w, b.h);
    Lumo::Menu covering(&picture, false, false);
    // The menu gets the full screen size in each case, so the picture of 599 rows fails because of
    // its own height and not the menu's.
    covering.Resize(0, 0, 800, 600);
    EXPECT_EQ(covering.CoversOpaquely(), b.covers) << std::hex << b.corner << " " << b.h;
  }
  EXPECT_FALSE(Lumo::Menu().CoversOpaquely()) << "no backdrop";

  // An icon waits with the menu's other children.
  Lumo::Menu menu;
  Lumo::Icon* icon = menu.AddIcon(30, 40, box);
  EXPECT_EQ(menu.mQueuedChildren.back(), icon);
  EXPECT_EQ(icon->mButtonImage, box);
}

} // namespace
