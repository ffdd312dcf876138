/*
 * Runs one puzzle from its scripts to the win or fail screen, with mPlayState deciding what each
 * event means. The end of the first script builds the hidden HUD and grid, the end of the intro
 * shows them, and Update then counts ticks until the grid is solved or lost. FinishPuzzle fades
 * the HUD and leads to Won, which waits for the picture, or to Lost, which waits for the flying
 * pieces. RemoveWidget clears the shared widget pointers, so later steps test them for null.
 */
#include "game/play/PlayPuzzleMenu.h"

#include <algorithm>

#include "core/Common.h"
#include "core/RandomGenerator.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/DynamicWidget.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/content/TrailWidget.h"
#include "game/play/ActiveWidget.h"
#include "game/play/HintIcon.h"
#include "game/play/MistakeMeter.h"
#include "game/play/PlayArtGrid.h"
#include "game/play/PlayTileGrid.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelFailMenu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/OptionsMenu.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// A set index out of range gets the default script instead of reading past the set list.
std::u16string PlayScriptName(int mode, int set) {
  if (set >= 0 && set < GetSetCount(mode))
    return GetSetInfo(mode, set).mName + u"_play";
  return u"default_play";
}

const PuzzleInfo& FindPuzzle(int mode, int set, int puzzle) {
  // Static, because the function returns a reference that must outlive the call.
  static const PuzzleInfo kNone;
  const std::vector<PuzzleInfo>& list = GetPuzzleList(mode, set);
  if (puzzle < 0 || puzzle >= static_cast<int>(list.size()))
    return kNone;
  return list[size_t(puzzle)];
}

int ScreenWidth() { return gAppBase ? gAppBase->mWidth : 800; }
int ScreenHeight() { return gAppBase ? gAppBase->mHeight : 600; }

void Notice(const char16_t* titleKey, const char16_t* textKey) {
  ShowMenu(new NoticeMenu(titleKey, textKey));
}

} // namespace

PlayPuzzleMenu::PlayPuzzleMenu(int mode, int set, int puzzle)
    : InterpreterMenu(PlayScriptName(mode, set)), mMode(mode), mSet(set), mPuzzle(puzzle) {
  FormatPuzzleId(mPuzzleId, mode, set, puzzle);
  // Points into the profile rather than copying the setting, so MouseDown sees its current value.
  if (ProfileState* profile = ProfileManager::GetCurrentProfile())
    mToggleMode = &profile->mToggleMode;
  // The index is the coin's place on screen and null marks a free slot, so the vector keeps its
  // length through the whole puzzle.
  mCoinSlots.assign(size_t(std::max(0, IntConstants[u"max_hints"])), nullptr);
  if (set >= 0 && set < GetSetCount(mode)) {
    const std::vector<int>& music = GetSetInfo(mode, set).mMusicIds;
    if (!music.empty() && gGameApp)
      gGameApp->PlayMusicTrack(music[size_t(Rand(static_cast<int>(music.size())))]);
  }
}

// Covers a puzzle left midway too, where FinishPuzzle has not saved.
PlayPuzzleMenu::~PlayPuzzleMenu() { ProfileManager::SaveProfiles(); }

// Queued widgets are shown together by StartPlaying and belong to the HUD pictures. Coins are not
// queued: mCoinSlots tracks them and HudWidgets adds them, so queueing one would list it twice.
void PlayPuzzleMenu::AddHidden(Widget* widget, bool queued) {
  AddWidget(widget);
  widget->SetVisible(false);
  if (queued)
    mPlayStartWidgets.push_back(widget);
}

void PlayPuzzleMenu::SetUpPlay() {
  const int w = ScreenWidth();
  const PuzzleInfo& info = FindPuzzle(mMode, mSet, mPuzzle);
  const int n = static_cast<int>(info.mTiles.size());
  const bool firstSet = mMode == 0 && mSet == 0;

  Image* box = ImageTable[u"hud_box"];
  AddHidden(new PassiveWidget(w - (box ? box->GetWidth() : 0), 122, box, false), true);
  Image* placard = ImageTable[u"time_placard"];
  AddHidden(new PassiveWidget(w - (placard ? placard->GetWidth() : 0), 0, placard, false), true);
  Button* options = AddButton(700, 530, u"playing_options_menu");
  mOptionsButton = options;
  options->SetVisible(false);
  mPlayStartWidgets.push_back(options);

  const bool noShovel = firstSet && mPuzzle < IntConstants[u"puzzles_without_shovel"];
  struct Spec {
    int x, y;
    const char16_t* button;
    const char16_t* cursor;
  };
  std::vector<Spec> specs;
  // Index 0 must be the brush and 1 the shovel: SelectTool and the cursor drawing rely on this
  // order.
  specs.push_back({642, 435, u"brushcursor_button", u"brushcursor"});
  if (!noShovel)
    specs.push_back({732, 435, u"shovelcursor_button", u"shovelcursor"});
  // The shovel's button goes in before the brush's.
  mTools.resize(specs.size());
  for (size_t k = specs.size(); k-- > 0;) {
    Icon* button = AddIcon(specs[k].x, specs[k].y, ImageTable[specs[k].button]);
    button->SetVisible(false);
    Tool& tool = mTools[k];
    tool.mButton = button;
    tool.mOutlineX = button->mX - 11;
    tool.mOutlineY = button->mY - 11;
    tool.mCursor = ImageTable[specs[k].cursor];
  }
  for (size_t k = specs.size(); k-- > 0;)
    mPlayStartWidgets.push_back(mTools[k].mButton);
  mCurrentTool = 0;

  mToolOutline = new DynamicWidget(mTools[0].mOutlineX, mTools[0].mOutlineY,
                                   ImageTable[u"cursor_buttonoutline"], 1.0, 0, 0);
  AddHidden(mToolOutline, true);

  const bool noHints = firstSet && mPuzzle < IntConstants[u"puzzles_without_hints"];
  if (!noHints) {
    AddHidden(new PassiveWidget(760, 140, ImageTable[u"hint"], false), true);
    // Never more coins than slots: 5 starting hints with 3 slots give 3 coins.
    const int start = std::min(IntConstants[u"starting_hints"], static_cast<int>(mCoinSlots.size()));
    for (int i = 0; i < start; ++i) {
      auto* coin = new HintIcon(i, false);
      mCoinSlots[size_t(i)] = coin;
      AddHidden(coin, false);
    }
  }

  // The jar is built even where hints are withheld; noHints then makes it a jar that fills and
  // pays nothing.
  mJar = new HintMeter(695, 213, n, noHints);
  AddHidden(mJar, true);
  mDynamite = new MistakeMeter(620, 165, n);
  AddHidden(mDynamite, true);

  if (firstSet && mPuzzle < IntConstants[u"tutorials"])
    mGrid = new TutorialGrid(mMode, mSet, mPuzzle);
  else
    mGrid = new PlayTileGrid(mMode, mSet, mPuzzle);
  AddWidget(mGrid);
  mGrid->SetMeters(mJar, mDynamite);
  mGrid->SetVisible(false);
  if (mTools.size() == 1)
    mGrid->mShovelUnavailable = true;

  // The state changes before the script runs. A missing intro script can end at once, and
  // OnScriptFinished would find Setup and build everything a second time.
  mPlayState = PlayState::Intro;
  RunScript(u"play_intro");
}

void PlayPuzzleMenu::StartPlaying() {
  for (Widget* w : mPlayStartWidgets)
    w->SetVisible(true);
  for (HintIcon* coin : mCoinSlots)
    if (coin)
      coin->SetVisible(true);
  mPlayState = PlayState::Playing;
  if (mGrid)
    mGrid->StartPlay();
}

void PlayPuzzleMenu::OnScriptFinished() {
  // One hook serves both scripts, so the state tells which has ended. In later states the end of a
  // script does nothing here.
  if (mPlayState == PlayState::Setup)
    SetUpPlay();
  else if (mPlayState == PlayState::Intro)
    StartPlaying();
}

void PlayPuzzleMenu::OnEmptyScript() {
  // A script the data lacks ends at once, once the screen is shown.
  if (mWidgetManager)
    OnScriptFinished();
}

void PlayPuzzleMenu::SelectTool(int index) {
  if (index < 0 || index >= static_cast<int>(mTools.size()))
    return;
  mCurrentTool = index;
  const Tool& tool = mTools[size_t(index)];
  if (mToolOutline)
    mToolOutline->MoveTo(tool.mOutlineX, tool.mOutlineY, 0, 0, false, -1.0, false);
  if (mGrid)
    mGrid->mShovelSelected = index != 0 ? 1 : 0;
}

void PlayPuzzleMenu::NextTool() {
  // Only once the tools exist and until the puzzle ends.
  if (mTools.empty() || (mPlayState != PlayState::Intro && mPlayState != PlayState::Playing))
    return;
  // With two tools, 1 wraps back to 0; with one, the brush stays selected.
  SelectTool((mCurrentTool + 1) % static_cast<int>(mTools.size()));
}

void PlayPuzzleMenu::DisableControls() {
  // Through the saved states while a notice covers the screen, so that they stay
  // disabled when it closes.
  for (const Tool& tool : mTools)
    if (tool.mButton)
      SetChildDisabled(tool.mButton, true);
  // Also read by AwardHint, for coins made after this call, and by ButtonClicked, which then
  // refuses to spend a coin. The options button is left usable.
  mControlsDisabled = true;
  for (HintIcon* coin : mCoinSlots)
    if (coin) {
      SetChildDisabled(coin, true);
      // Disabling alone is not enough for a coin still growing in, which enables itself when fully
      // uncovered.
      coin->KeepDisabled();
    }
}

// Puts a new coin into the first free slot and sends a trail to it from the top centre of the jar.
// The coin listens to the trail, so it starts to uncover only when the trail ends. With no slot
// free nothing is awarded.
void PlayPuzzleMenu::AwardHint() {
  auto free = std::find(mCoinSlots.begin(), mCoinSlots.end(), nullptr);
  if (free == mCoinSlots.end())
    return;
  const int slot = static_cast<int>(free - mCoinSlots.begin());
  auto* coin = new HintIcon(slot, true);
  if (mControlsDisabled)
    coin->KeepDisabled(); // sand that lands after play has ended earns no usable coin
  *free = coin;
  AddWidget(coin);
  const int fromX = mJar ? mJar->mX + mJar->mWidth / 2 : 0;
  const int fromY = mJar ? mJar->mY : 0;
  auto* trail = new TrailWidget(u"construct_hint_icon", fromX, fromY, coin->mX + coin->mWidth / 2,
                                coin->mY + coin->mHeight / 2, 0);
  trail->mZOrder = 1;
  trail->mListener = coin;
  coin->mTrail = trail;
  AddWidget(trail);
  // When this coin took the last free slot the jar stops taking sand, until ButtonClicked frees a
  // slot.
  if (mJar)
    mJar->SetAcceptsSand(std::find(mCoinSlots.begin(), mCoinSlots.end(), nullptr) !=
                         mCoinSlots.end());
}

// A piece is registered here so that the fail screen waits for it; RemoveWidget takes it out
// again.
void PlayPuzzleMenu::TrackFlyingWidget(DynamicWidget* piece) {
  if (!piece)
    return;
  mFlyingPieces.insert(piece);
  AddWidget(piece);
}

void PlayPuzzleMenu::RemoveWidget(Widget* widget) {
  // After this call the widget is only compared by address, not read.
  InterpreterMenu::RemoveWidget(widget);
  // Nothing keeps pointing at a widget that is going.
  if (widget == mGrid)
    mGrid = nullptr;
  if (widget == mPicture)
    mPicture = nullptr;
  if (widget == mOptionsButton)
    mOptionsButton = nullptr;
  if (widget == mToolOutline)
    mToolOutline = nullptr;
  if (widget == mJar)
    mJar = nullptr;
  if (widget == mDynamite)
    mDynamite = nullptr;
  for (Tool& tool : mTools)
    if (tool.mButton == widget)
      tool.mButton = nullptr;
  for (HintIcon*& coin : mCoinSlots)
    if (coin == widget)
      coin = nullptr;
  mPlayStartWidgets.erase(std::remove(mPlayStartWidgets.begin(), mPlayStartWidgets.end(), widget),
                          mPlayStartWidgets.end());
  // The erase succeeds only for a registered piece, so removing an ordinary widget does not open
  // the fail screen; the last piece to go does.
  if (mFlyingPieces.erase(widget) && mFlyingPieces.empty())
    ShowFailScreen();
}

void PlayPuzzleMenu::ShowFailScreen() {
  // Once, at the end of a lost puzzle, when nothing flies any more.
  if (mPlayState != PlayState::Lost || !mFlyingPieces.empty())
    return;
  // Built before the fade below, because fading removes the grid and clears mGrid, and the mistake
  // count would be lost. 100 ticks make a second, so 12345 ticks are passed as 123.
  ShowMenu(new LevelFailMenu(mMode, mSet, mPuzzle, mTicks / 100, mGrid ? mGrid->GetMistakes() : 0,
                             mHintsUsed));
  if (mGrid)
    FadeOutWidgets({mGrid}, false);
  mPlayState = PlayState::Finished;
}

// Draws the widgets at their screen places into a new screen-sized image, which the caller must
// take over. Null entries and widgets not attached to a manager are skipped, and those are not
// removed either.
MemoryImage* PlayPuzzleMenu::RenderWidgetsToImage(const std::deque<Widget*>& widgets,
                                                  bool remove) {
  auto* image = new MemoryImage(gAppBase);
  image->Create(ScreenWidth(), ScreenHeight());
  image->SetImageMode(true, true);
  std::vector<Widget*> drawn;
  for (Widget* w : widgets) {
    if (!w || !w->mWidgetManager)
      continue;
    // A fresh Graphics for each widget keeps the translations from adding up.
    Graphics g(image);
    g.Translate(w->mX, w->mY);
    ModalFlags flags;
    flags.mBelow = WIDGETFLAGS_DRAW | WIDGETFLAGS_CLIP;
    flags.mReachedModal = false;
    w->DrawAll(flags, &g);
    drawn.push_back(w);
  }
  // Removal waits until everything is drawn and walks its own list, because RemoveWidget shortens
  // mPlayStartWidgets.
  if (remove)
    for (Widget* w : drawn)
      RemoveWidget(w);
  return image;
}

DynamicWidget* PlayPuzzleMenu::MakePicture(const std::deque<Widget*>& widgets, bool remove,
                                           bool withTexts, int x, int y, double opacity) {
  MemoryImage* image = RenderWidgetsToImage(widgets, remove);
  if (withTexts) {
    Graphics g(image);
    // Draw shows the puzzle name and time only during play, so a picture for the intro or the
    // final fade has to carry them itself.
    DrawQueuedOverlay(&g, 0);
  }
  auto* picture = new DynamicWidget(x, y, image, opacity, 0, 0);
  // Hands the image made above to the picture; nothing else here keeps a pointer to it.
  picture->mOwnsImage = true;
  return picture;
}

// Swaps live widgets for one still picture and fades that. The widgets leave the screen at once,
// so member pointers to them are null on return.
void PlayPuzzleMenu::FadeOutWidgets(const std::deque<Widget*>& widgets, bool withTexts) {
  DynamicWidget* picture = MakePicture(widgets, true, withTexts, 0, 0, 1.0);
  picture->FadeTo(0.0, 0.01, true);
  AddWidget(picture);
}

std::deque<Widget*> PlayPuzzleMenu::HudWidgets() const {
  // A copy, so that adding the coins does not change the list StartPlaying walks.
  std::deque<Widget*> widgets = mPlayStartWidgets;
  for (HintIcon* coin : mCoinSlots)
    if (coin)
      widgets.push_back(coin);
  return widgets;
}

void PlayPuzzleMenu::AddPicture(const std::deque<Widget*>& widgets, bool withTexts) {
  // The widgets stay in place, as play still needs them; the script gets a picture it can place by
  // its x, y and opacity attributes.
  DynamicWidget* picture =
      MakePicture(widgets, false, withTexts, GetIntAttribute(u"x"), GetIntAttribute(u"y"),
                  GetFloatAttributeOr(u"opacity", 1.0));
  mSprites[GetAttribute(u"id")] = picture;
  mContainer->AddWidget(picture);
}

// Returns true only for the wait, which Update ends later. The other commands act at once and
// return false, as does a tag not known here.
bool PlayPuzzleMenu::HandleCommand(const std::u16string& tag) {
  if (mPlayState != PlayState::Intro || !mGrid)
    return false;
  if (tag == u"add-grid") {
    AddPicture({mGrid}, false);
  } else if (tag == u"add-hud") {
    AddPicture(HudWidgets(), true);
  } else if (tag == u"show-grid") {
    mGrid->SetVisible(true);
  } else if (tag == u"show-numbers") {
    mGrid->StartIntro();
  } else if (tag == u"wait-for-numbers") {
    mState = kWaitForNumbers;
    return true;
  }
  return false;
}

void PlayPuzzleMenu::Update() {
  InterpreterMenu::Update();
  // While the menu is inactive no ticks count and no state advances, so an open notice costs the
  // player no time.
  if (mInactive)
    return;
  if (mState == kWaitForNumbers) {
    // The numbers are done once the grid is no longer disabled. A grid that has gone also ends the
    // wait, or the script would hang.
    if (!mGrid || !mGrid->mDisabled) {
      // Reset before Step, so that a new wait set by a command run from there is not overwritten.
      mState = Idle;
      Step(true);
    }
    return;
  }
  if (mPlayState == PlayState::Playing) {
    if (!mGrid)
      return;
    // The rules decide: a last allowed mistake that uncovers the last solid cell
    // loses, once its trail has reached the dynamite.
    if ((mGrid->IsSolved() && mGrid->mRunningTileAnimations.empty()) ||
        mGrid->IsFailureSettled()) {
      FinishPuzzle();
      return;
    }
    ++mTicks;
    // The clock shows whole seconds, so a repaint every 100 ticks is enough.
    if (mTicks % 100 == 0)
      Invalidate();
  } else if (mPlayState == PlayState::Won) {
    // Without a picture there is nothing to wait for.
    if (mPicture && !mPicture->IsRevealed())
      return;
    // The menu takes the mistake count and the picture, so it is made before the two are removed
    // below.
    ShowMenu(new LevelCompleteMenu(mMode, mSet, mPuzzle, mTicks / 100,
                                   mGrid ? mGrid->GetMistakes() : 0, mHintsUsed, mPicture,
                                   mFirstSolve, mSetFinished));
    if (mGrid)
      FadeOutWidgets({mGrid}, false);
    if (mPicture)
      RemoveWidget(mPicture);
    mPlayState = PlayState::Finished;
  }
}

// Ends play once: the state check turns away a second call. Anything but a settled failure counts
// as a win, also when KeyChar calls this with the grid unsolved.
void PlayPuzzleMenu::FinishPuzzle() {
  if (!mGrid || mPlayState != PlayState::Playing)
    return;
  // The grid may leave the screen during its explosion; it is deleted only after
  // the update.
  PlayTileGrid* grid = mGrid;
  // Asked before the grid or its meters change, and kept, since both the first branch and the
  // early return below depend on it.
  const bool failed = grid->IsFailureSettled();
  if (failed) {
    // Lost before the explosion: with nothing to throw, the fail screen opens at once.
    mPlayState = PlayState::Lost;
    grid->Explode();
  } else {
    grid->StartFadeOut();
  }
  grid->SetDisabled(true);
  // The fade on the next line removes the jar and the dynamite, so the grid must let go of them
  // first.
  grid->SetMeters(nullptr, nullptr);
  FadeOutWidgets(HudWidgets(), true);
  if (failed)
    return;
  mPlayState = PlayState::Won;
  if (gGameApp)
    gGameApp->PlaySoundByName(u"BeatPuzzle");
  mPicture = new PlayArtGrid(FindPuzzle(mMode, mSet, mPuzzle));
  AddWidget(mPicture);
  // Sets mFirstSolve and mSetFinished, which Update later passes to the completion screen, and
  // comes before the save so that the result is stored.
  RecordSolve();
  ProfileManager::SaveProfiles();
}

// Stores the best time and completion, then opens whatever this solve has earned: the next group
// of the set, the next set, or the extra puzzles.
void PlayPuzzleMenu::RecordSolve() {
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (!profile || mMode < 0 || mMode > 1 || mSet < 0 || mPuzzle < 0)
    return;
  auto& sets = profile->mModes[size_t(mMode)];
  const size_t puzzleCount = GetPuzzleList(mMode, mSet).size();
  // A profile that has not reached this set yet is extended up to it.
  if (sets.size() <= size_t(mSet)) {
    sets.resize(size_t(mSet) + 1);
    sets[size_t(mSet)].mPuzzles.assign(puzzleCount, PuzzleProgress{});
  }
  SetProgress& progress = sets[size_t(mSet)];
  // A profile written for fewer puzzles than the data now has.
  if (progress.mPuzzles.size() <= size_t(mPuzzle))
    progress.mPuzzles.resize(std::max(puzzleCount, size_t(mPuzzle) + 1));
  PuzzleProgress& entry = progress.mPuzzles[size_t(mPuzzle)];
  // Whole seconds, at least one: a stored 0 means no time yet.
  const int seconds = std::max(mTicks / 100, 1);
  if (entry.mBestTime == 0 || entry.mBestTime > seconds)
    entry.mBestTime = seconds;
  mFirstSolve = !entry.mCompleted;
  entry.mCompleted = true;
  // Unlocking happens on the first solve only; replays would otherwise raise the counts again.
  if (!mFirstSolve)
    return;

  const std::vector<int>& groups = GetSetInfo(mMode, mSet).mGroupSizes;
  // The puzzles of all open groups must be complete, with k running on across groups. For group
  // sizes 5, 5 and 4 and an unlock count of 2, the first 10 are checked and the count becomes 3;
  // once the 14 are done at count 3, the set is finished.
  const int open = std::min(progress.mUnlock, static_cast<int>(groups.size()));
  size_t k = 0;
  for (int g = 0; g < open; ++g)
    for (int j = 0; j < groups[size_t(g)] && k < progress.mPuzzles.size(); ++j, ++k)
      if (!progress.mPuzzles[k].mCompleted)
        return;
  if (progress.mUnlock < static_cast<int>(groups.size())) {
    ++progress.mUnlock;
    return;
  }
  mSetFinished = true;
  // The profile's own list decides whether a next set exists. Only the extra mode shows a notice
  // here.
  if (sets.size() > size_t(mSet) + 1) {
    ++sets[size_t(mSet) + 1].mUnlock;
    if (mMode == 1)
      Notice(u"completed_extra_puzzle_set_title", u"completed_extra_puzzle_set_text");
  } else if (mMode == 1) {
    Notice(u"completed_final_extra_puzzle_set_title", u"completed_final_extra_puzzle_set_text");
  }
  // Sets count from 0: with a constant of 3, finishing set 2 opens the extra puzzles.
  if (mMode == 0 && mSet + 1 == IntConstants[u"sets_before_extra_puzzles"]) {
    // Only when the profile has the extra puzzles' first set.
    if (!profile->mModes[1].empty())
      ++profile->mModes[1][0].mUnlock;
    Notice(u"unlocked_extra_puzzles_title", u"unlocked_extra_puzzles_text");
  }
}

// Paints nothing itself but queues two overlays: 0 for the texts and 2 for the tool cursor. The
// system cursor is hidden only while the grid is enabled, when the tool image takes its place.
void PlayPuzzleMenu::Draw(Graphics*) {
  if (mPlayState != PlayState::Playing)
    return;
  QueueOverlay(0);
  if (mGrid && !mGrid->mDisabled) {
    if (gAppBase)
      gAppBase->SetCursorKind(CURSOR_NONE);
    QueueOverlay(2);
  }
}

void PlayPuzzleMenu::DrawQueuedOverlay(Graphics* g, int priority) {
  if (priority == 0) {
    g->SetColor(Color::Black);
    g->SetFont(FONT_SMALL);
    g->DrawString(WStrFormatChecked(LocalizedText[u"puzzle"].c_str(), mPuzzleId), 690, 30);
    // Minutes and seconds: 12345 ticks give 2 and 3.
    g->DrawString(WStrFormatChecked(LocalizedText[u"time"].c_str(), mTicks / 6000, (mTicks / 100) % 60), 690, 55);
  } else if (priority == 2) {
    if (mTools.empty() || !mWidgetManager)
      return;
    // An action under way outranks the selected tool, so the cursor shows the brush during a brush
    // stroke even with the shovel selected.
    const bool brush =
        mGrid && (mGrid->GetAction() == TileAction::Brush ||
                  (mGrid->GetAction() == TileAction::None && mGrid->mShovelSelected == 0));
    const Tool& tool = mTools[brush || mTools.size() < 2 ? 0 : 1];
    if (tool.mCursor)
      g->DrawImage(tool.mCursor, mWidgetManager->mLastMouseX - 3, mWidgetManager->mLastMouseY - 3);
  }
}

void PlayPuzzleMenu::KeyChar(char16_t ch) {
  InterpreterMenu::KeyChar(ch);
  if (ch == u' ')
    NextTool();
  // An empty word turns this off. The state check keeps it from acting during the intro or after
  // the end.
  if (gGameApp && !gGameApp->mInstantWinWord.empty() &&
      mTypedLetters == gGameApp->mInstantWinWord && mPlayState == PlayState::Playing)
    FinishPuzzle();
}

void PlayPuzzleMenu::MouseDown(int x, int y, int clickCount) {
  InterpreterMenu::MouseDown(x, y, clickCount);
  // In toggle mode a press with a negative click count switches the tool.
  if (clickCount < 0 && mToggleMode && *mToggleMode)
    NextTool();
}

// Tools are chosen on the press, while coins and options wait for the full click. The state check
// matches the one in NextTool.
void PlayPuzzleMenu::ButtonPressed(int id) {
  InterpreterMenu::ButtonPressed(id);
  if (mPlayState != PlayState::Intro && mPlayState != PlayState::Playing)
    return;
  for (size_t i = 0; i < mTools.size(); ++i)
    if (mTools[i].mButton && mTools[i].mButton->mId == id)
      SelectTool(static_cast<int>(i));
}

void PlayPuzzleMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (auto* options = dynamic_cast<ButtonWidget*>(mOptionsButton); options && options->mId == id) {
    ShowMenu(new OptionsMenu(u"playing", mMode, mSet));
    return;
  }
  for (HintIcon*& coin : mCoinSlots) {
    if (!coin || coin->mId != id)
      continue;
    if (mControlsDisabled || coin->mDisabled)
      return;
    HintIcon* spent = coin;
    // Use disables the coin, so a second click cannot spend it while it shrinks.
    spent->Use();
    if (mGrid)
      mGrid->RevealHint(Point(spent->mX + spent->mWidth / 2, spent->mY + spent->mHeight / 2),
                        mJar ? mJar->mHintReward : 0);
    // The slot is free at once, though the old coin is still shrinking there as a child of the
    // screen and goes by itself. A newly earned coin may take the place meanwhile, so the jar
    // accepts sand again.
    coin = nullptr;
    if (mJar)
      mJar->SetAcceptsSand(true);
    ++mHintsUsed;
    return;
  }
}

} // namespace Lumo
