/*
 * Builds the main menu's widgets from tables and localized text, and turns a click into the next
 * screen by comparing widget ids. The current profile decides whether the extra puzzles can be
 * chosen and where play leads. Screens that replace this menu are shown after Close; options and
 * the quit question open with it still there. PlayGame is a free function that depends only on the
 * profile, not on the menu.
 */
#include "game/screens/MainMenu.h"

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/Hyperlink.h"
#include "game/screens/IntroMenu.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/MapMenu.h"
#include "game/screens/OptionsMenu.h"
#include "game/screens/PlayerSelectMenu.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/SelectSetMenu.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {

// The unlock count of a set of the player's progress; a set the progress lacks is
// locked.
int UnlockOf(const ProfileState& profile, int mode, int set) {
  // The mode isn't checked and must be a valid index, here 0 or 1; only the set may be past the
  // end.
  const auto& sets = profile.mModes[static_cast<size_t>(mode)];
  return set < static_cast<int>(sets.size()) ? sets[static_cast<size_t>(set)].mUnlock : 0;
}

} // namespace

MainMenu::MainMenu() : Menu(ImageTable[u"Background"]) {
  if (gGameApp)
    gGameApp->PlayMusicTrack(GameMusic.mMainMenu);
  const int d = IntConstants[u"main_menu_button_delay"];
  struct Entry {
    MainMenuButton** button;
    int x, y;
    const char16_t* key;
  } entries[] = {{&mPlayButton, 660, 60, u"menu_play_game"},
                 {&mExtraPuzzlesButton, 615, 144, u"menu_extra_puzzles"},
                 {&mTipsButton, 570, 228, u"menu_tips"},
                 {&mCreditsButton, 525, 312, u"menu_credits"},
                 {&mOptionsButton, 480, 396, u"menu_options"},
                 {&mQuitButton, 435, 480, u"menu_quit"}};
  // Each button waits d updates longer than the one before: with d = 10 the six delays are 0, 10,
  // 20, 30, 40 and 50.
  int delay = 0;
  for (const Entry& e : entries) {
    *e.button = new MainMenuButton(e.x, e.y, e.key, delay);
    AddWidget(*e.button);
    delay += d;
  }

  ProfileState* profile = ProfileManager::GetCurrentProfile();
  // Mode 1 is the extra puzzles; they open with the first set of that mode.
  if (!profile || UnlockOf(*profile, 1, 0) < 1)
    mExtraPuzzlesButton->SetDisabledLook();

  mBackdrop = ImageTable[u"ProfileBackdrop"];
  mGreeting = LocalizedText[u"welcome"];
  // A selection outside the slots leaves mName empty, and the greeting is drawn without a name.
  int selected = gProfileList.mSelected;
  if (selected >= 0 && selected < static_cast<int>(gProfileList.mSlots.size()))
    mName = gProfileList.mSlots[static_cast<size_t>(selected)].mName;

  const int backdropWidth = mBackdrop ? mBackdrop->GetWidth() : 0;
  mNotYouLink = new Hyperlink(this);
  mNotYouLink->SetFont(FONT_SMALL);
  mNotYouLink->mColor = GetColorConstant(u"not_you_link");
  mNotYouLink->mOverColor = GetColorConstant(u"not_you_link_highlight");
  mNotYouLink->mLabel = LocalizedText[u"not_you"];
  // Uses the same centre x as the two text lines in Draw; change them together or the link no
  // longer lines up with them.
  mNotYouLink->PlaceCentered(backdropWidth / 2 + 22, 545, backdropWidth - 30);
  // Keeps the x just found and centres the link's height on y 563: a height of 20 puts its top at
  // 553.
  mNotYouLink->Move(mNotYouLink->mX, 563 - mNotYouLink->mHeight / 2);
  AddWidget(mNotYouLink);
}

void MainMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  if (mBackdrop)
    g->DrawImage(mBackdrop, 24, 490);
  const int x = (mBackdrop ? mBackdrop->GetWidth() : 0) / 2 + 22;
  g->SetColor(Color::Black);
  g->SetFont(FONT_SMALL);
  g->DrawTextLine(mGreeting, x, 520, -1, 0);
  g->DrawTextLine(mName, x, 540, -1, 0);
}

void MainMenu::ButtonClicked(int id) {
  Menu::ButtonClicked(id);
  // Two ways lead to the player selection: the link, and play when there is no current profile.
  bool toPlayerSelect = id == mNotYouLink->mId;
  if (id == mPlayButton->mId) {
    if (!ProfileManager::GetCurrentProfile()) {
      toPlayerSelect = true;
    } else {
      Close();
      PlayGame();
      return;
    }
  }
  if (toPlayerSelect) {
    Close();
    ShowMenu(new PlayerSelectMenu());
  } else if (id == mExtraPuzzlesButton->mId) {
    Close();
    ShowMenu(new SelectSetMenu(1));
  } else if (id == mTipsButton->mId) {
    Close();
    ShowMenu(new TipsMenu());
  } else if (id == mCreditsButton->mId) {
    Close();
    ShowMenu(new CreditsMenu());
  } else if (id == mOptionsButton->mId) {
    // No Close here or for quit, so the main menu is still open when these are dismissed.
    ShowMenu(new OptionsMenu(u"main-menu", 0, 0));
  } else if (id == mQuitButton->mId) {
    ShowMenu(new ConfirmQuitMenu());
  }
}

void PlayGame() {
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (!profile)
    return;
  if (!profile->mStarted) {
    // Set before the intro is shown, so the next call takes one of the other two branches.
    profile->mStarted = true;
    // The tests run from the newest player onwards: a first start gets the intro, even if sets are
    // already unlocked.
    ShowMenu(new IntroMenu());
  } else if (UnlockOf(*profile, 0, 1) == 0) {
    ShowMenu(new PuzzleSelectMenu(0, 0, -1));
  } else {
    ShowMenu(new MapMenu(false));
  }
}

} // namespace Lumo
