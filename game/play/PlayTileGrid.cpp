/*
 * Mouse drags become judged lines here, and the animations that follow report back by id. A press
 * picks the action, dragging moves an end cell along one line, and the release hands both ends to
 * mRules; ApplyJudgement then shows each judged cell. mRules holds the leading cells and clues,
 * and SyncFromRules copies them into the inherited fields. The id sets and maps decide what a
 * finished animation means: sand for the jar, a mistake for the dynamite, a hinted cell to
 * uncover, or one number less to wait for in the intro. Input stays disabled from construction
 * until EndIntro.
 */
#include "game/play/PlayTileGrid.h"

#include <algorithm>
#include <utility>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/GameStats.h"
#include "game/content/Profile.h"
#include "game/content/ProfileManager.h"
#include "game/content/TrailWidget.h"
#include "game/play/HintMeter.h"
#include "game/play/MistakeMeter.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {

// An index out of range gives a shared default entry instead of failing, so the constructor can
// pass the result straight to its base. The entry is static, which keeps the returned reference
// valid.
const PuzzleInfo& PuzzleAt(int mode, int set, int puzzle) {
  static const PuzzleInfo kNone;
  if (mode < 0 || mode >= static_cast<int>(PuzzleTable.size()))
    return kNone;
  const PuzzleSetList& sets = PuzzleTable[static_cast<size_t>(mode)];
  if (set < 0 || set >= static_cast<int>(sets.size()))
    return kNone;
  const auto& puzzles = sets[static_cast<size_t>(set)];
  if (puzzle < 0 || puzzle >= static_cast<int>(puzzles.size()))
    return kNone;
  return puzzles[static_cast<size_t>(puzzle)];
}

// Puts the grid size in place of %d: "Hole%d" becomes "Hole10" at size 10.
std::u16string SizedName(const char16_t* format, int size) { return WStrFormat(format, size); }

} // namespace

RandomGenerator& GetHintRandom() {
  // Seeded once, on the first call, so a later change of mRandSeed has no effect. Without an app
  // the seed is fixed.
  static RandomGenerator generator(gAppBase ? gAppBase->mRandSeed * 2654435761u + 1u : 4357u);
  return generator;
}

// The base fills mCells before mRules is built from it, and the number of columns picks the
// mistake limit.
PlayTileGrid::PlayTileGrid(int mode, int set, int puzzle)
    : TileGrid(PuzzleAt(mode, set, puzzle)),
      mRules(mCells, GetGridRules(static_cast<int>(mCells.size())).mMistakes) {
  const int n = GetSize();
  // A pointer into the profile, not a copy, so each press reads the current setting. The profile
  // must outlive the grid; without one the mode counts as off.
  if (ProfileState* profile = ProfileManager::GetCurrentProfile())
    mToggleMode = &profile->mToggleMode;
  mHighlightImage = ImageTable[SizedName(u"Grid%dHighlight", n)];
  mCrossImage = ImageTable[SizedName(u"Grid%dHighlightX", n)];
  mNumbersImage = ImageTable[u"GridNumbers"];
  mHighlightColor = ColorConstants[u"highlight_color"];
  mCellSprites.assign(static_cast<size_t>(n), std::vector<AnimationWidget*>(static_cast<size_t>(n)));
  SyncFromRules(); // a ragged matrix as the rules squared it
  mMouseVisible = true;
  mForwardMouse = false;
  SetDisabled(true); // until the intro has ended
}

PlayTileGrid::~PlayTileGrid() = default;

void PlayTileGrid::SetMeters(HintMeter* jar, MistakeMeter* dynamite) {
  mJar = jar;
  mDynamite = dynamite;
}

void PlayTileGrid::SetDisabled(bool disabled) {
  Widget::SetDisabled(disabled);
  if (mDisabled)
    ShowHandCursor(false);
}

// Null when there is no parent or the parent is no PlayGridScreen, so callers test the result.
PlayGridScreen* PlayTileGrid::Screen() const {
  return dynamic_cast<PlayGridScreen*>(mParent);
}

// In the grid's own pixels: with 40-pixel cells, cell (2, 0) gives (100, 20). Code that places
// widgets in the parent adds mX and mY.
Point PlayTileGrid::CellCentre(Point cell) const {
  return {cell.mX * mCellSize + mCellSize / 2, cell.mY * mCellSize + mCellSize / 2};
}

void PlayTileGrid::SyncFromRules() {
  mCells = mRules.GetCells();
  mClues = mRules.GetClues();
}

// Input ---------------------------------------------------------------------------

void PlayTileGrid::MouseEnter() {
  mMouseOver = true;
  Invalidate();
}

void PlayTileGrid::MouseLeave() {
  mMouseOver = false;
  Invalidate();
}

void PlayTileGrid::MouseMove(int x, int y) {
  PassiveWidget::MouseMove(x, y);
  const Point cell = CellOfPoint(x, y, mCellSize);
  const bool changed = cell != mEndCell;
  // While hovering, the start follows the end, so DrawOverlay marks a single cell.
  mStartCell = mEndCell = cell;
  if (changed)
    Invalidate();
}

void PlayTileGrid::MouseDown(int x, int y, int clickCount) {
  PassiveWidget::MouseDown(x, y, clickCount);
  PressContext press;
  // Read before SetAction below, so it tells whether an earlier press still has its action.
  press.mActionSet = GetAction() != TileAction::None;
  // x and y are relative to the grid, while Contains is given the point shifted by the grid's
  // position.
  press.mInside = Contains(x + mX, y + mY);
  press.mDisabled = mDisabled;
  press.mMistakes = GetMistakes();
  press.mMistakesAllowed = GetMistakesAllowed();
  press.mClickCount = clickCount;
  press.mToggleMode = mToggleMode && *mToggleMode;
  press.mShovelUnavailable = mShovelUnavailable;
  press.mShovelSelected = mShovelSelected != 0;
  const PressResult result = ChoosePressAction(press);
  SetAction(result.mAction);
  if (result.mNextTool)
    if (PlayGridScreen* screen = Screen())
      screen->NextTool();
  mStartCell = mEndCell = CellOfPoint(x, y, mCellSize);
}

void PlayTileGrid::MouseDrag(int x, int y) {
  PassiveWidget::MouseDrag(x, y);
  LockDragToLine(x, y);
}

void PlayTileGrid::LockDragToLine(int x, int y) {
  // The Lumo:: prefix is needed: inside the class the plain name would find this member and not
  // the free function.
  const Point end = Lumo::LockDragToLine(mStartCell, CellOfPoint(x, y, mCellSize), GetSize());
  if (end == mEndCell)
    return;
  mEndCell = end;
  Invalidate();
}

void PlayTileGrid::MouseUpAt(int x, int y) {
  PassiveWidget::MouseUpAt(x, y);
  // The release point may differ from the last drag point, so the end cell is brought up to date
  // before judging.
  LockDragToLine(x, y);
  if (GetAction() == TileAction::None)
    return;
  CheckDrag(mStartCell, mEndCell, LineStep(mStartCell, mEndCell));
  // A refused line judges nothing: every cell's CanApply answers false.
  const auto judged = mRules.ApplyLine(mStartCell, mEndCell, [this](int cx, int cy, TileAction a) {
    return CanApply(cx, cy, ActionBits(a));
  });
  // The whole line has been judged by now. PlayEnded may clear the action during the loop below
  // without changing the verdict on later cells.
  SyncFromRules();
  for (const CellJudgement& one : judged)
    ApplyJudgement(one);
  mStartCell = mEndCell;
  SetAction(TileAction::None);
  Invalidate();
  AfterDrag();
}

bool PlayTileGrid::CanApply(int /*x*/, int /*y*/, int action) {
  // Both sides are bit masks, so one call can ask about several actions at once. The cell is
  // unused here and serves overriding classes.
  return (ActionBits(GetAction()) & action) != 0;
}

// Judgement ------------------------------------------------------------------------

void PlayTileGrid::RevealCell(int x, int y, int& delay) {
  const auto judged = mRules.RevealCell(x, y, delay, [this](int cx, int cy, TileAction a) {
    return CanApply(cx, cy, ActionBits(a));
  });
  if (!judged)
    return;
  SyncFromRules();
  ApplyJudgement(*judged);
}

void PlayTileGrid::PlayEnded() {
  // ShowsLine needs an action while the button is down, so clearing it hides a drag line in
  // progress; disabling the grid hides the hover line.
  SetAction(TileAction::None);
  SetDisabled(true);
  if (PlayGridScreen* screen = Screen())
    screen->DisableControls();
}

void PlayTileGrid::ApplyJudgement(const CellJudgement& judged) {
  const RevealCase& kind = *judged.mCase;
  const int n = GetSize();

  // The counters first: the limit, or the first mistake this player ever made.
  if (judged.mMistake && judged.mMistakeIndex + 1 < GetMistakesAllowed()) {
    // With three mistakes allowed, indexes 0 and 1 get here and index 2 does not, so the notice
    // never accompanies the mistake that reaches the limit. The profile's flag keeps it to one
    // showing.
    ProfileState* profile = ProfileManager::GetCurrentProfile();
    if (profile && !profile->mMadeMistake) {
      profile->mMadeMistake = true;
      ShowMenu(new NoticeMenu(u"mistake_title", u"mistake_text"));
    }
  }
  if (judged.mEndsPlay)
    PlayEnded();

  const std::u16string name = kind.mName;
  const Point centre = CellCentre(judged.mCell);
  StartTileAnimation(judged.mCell.mX, judged.mCell.mY, u"tile_" + name,
                     SizedName(kind.mCellImage, n), judged.mDelay);

  // The sand's id is entered in no set, so nothing waits for it. It shares the tile's delay.
  auto* sand = new AnimationWidget(u"sand_" + name, centre.mX, centre.mY);
  sand->SetParameter(u"delay", judged.mDelay);
  sand->SetParameter(u"image", SizedName(kind.mSandImage, n));
  sand->mZOrder = 1;
  AddWidget(sand);

  if (!kind.mTrailScript)
    return;
  Point target;
  // Stays null when the meter for this case is detached, and then no trail flies. AnimationEnded
  // relies on this when it clears mJar for a hinted cell.
  std::set<int>* trails = nullptr;
  if (kind.mTrail == TrailTarget::Jar && mJar) {
    target = {mJar->mX + mJar->mWidth / 2, mJar->mY};
    trails = &mJarTrails;
  } else if (kind.mTrail == TrailTarget::Dynamite && mDynamite) {
    target = mDynamite->GetTrailTarget(judged.mMistakeIndex);
    trails = &mDynamiteTrails;
  }
  if (!trails)
    return;
  // The trail becomes a child of the parent, not of the grid, hence the added mX and mY. Its id is
  // recorded before it is added, so its end can be matched whenever it is reported.
  auto* trail = new TrailWidget(kind.mTrailScript, mX + centre.mX, mY + centre.mY, target.mX,
                                target.mY, judged.mDelay);
  trail->mListener = this;
  trails->insert(trail->mOwnId);
  AddWidgetToParent(trail);
}

void PlayTileGrid::StartTileAnimation(int x, int y, const std::u16string& script,
                                      const std::u16string& image, int delay) {
  const Point centre = CellCentre({x, y});
  auto* sprite = new AnimationWidget(script, centre.mX, centre.mY);
  sprite->SetParameter(u"delay", delay);
  sprite->SetParameter(u"image", image);
  mRunningTileAnimations.insert(sprite->mOwnId);
  // A position outside the grid still gets its animation but no slot in the cell table.
  if (x >= 0 && y >= 0 && x < GetSize() && y < GetSize()) {
    mCellSprites[static_cast<size_t>(x)][static_cast<size_t>(y)] = sprite;
    mCellSpriteIds[sprite->mOwnId] = {x, y};
  }
  AddWidget(sprite);
}

bool PlayTileGrid::IsFailureSettled() {
  // Latched: once true, the answer no longer depends on the meters. Without a dynamite it cannot
  // become true.
  if (!mFailureSettled)
    mFailureSettled = mRules.AtMistakeLimit() && mDynamiteTrails.empty() && mDynamite &&
                      !mDynamite->IsBurning();
  return mFailureSettled;
}

// Listening ------------------------------------------------------------------------

void PlayTileGrid::AnimationEnded(int id) {
  // The meters change when a trail lands, not when the cell is judged, so they can lag behind the
  // counters in mRules.
  if (mJarTrails.erase(id)) {
    if (mJar)
      mJar->AddSand();
    return;
  }
  if (mDynamiteTrails.erase(id)) {
    if (mDynamite)
      mDynamite->AddMistake();
    return;
  }
  if (auto hint = mHintTrails.find(id); hint != mHintTrails.end()) {
    // Copied first, because erasing the entry would leave a reference to it dangling.
    const Point cell = hint->second;
    mHintTrails.erase(hint);
    // Judged as a brush stroke on a solid cell, with no sand for the jar.
    HintMeter* jar = mJar;
    // The trail may land while the player is in the middle of a drag, so the action is borrowed
    // for this one cell and put back afterwards.
    const TileAction action = GetAction();
    mJar = nullptr;
    SetAction(TileAction::Brush);
    int delay = 0;
    // Compared again after the reveal: going from 1 to 0 means this was the last solid cell and
    // the action stays cleared, while 5 to 4 restores it.
    const int hiddenBefore = GetHiddenSolids();
    RevealCell(cell.mX, cell.mY, delay);
    mJar = jar;
    // Play that ended with this cell keeps no action.
    if (!(hiddenBefore > 0 && GetHiddenSolids() == 0))
      SetAction(action);
    return;
  }
  // A cell sprite or an intro number whose script ended instead of persisting: it is
  // gone, and nothing may wait for it or reach it any more.
  if (auto sprite = mCellSpriteIds.find(id); sprite != mCellSpriteIds.end()) {
    const Point cell = sprite->second;
    AnimationWidget*& slot = mCellSprites[static_cast<size_t>(cell.mX)][static_cast<size_t>(cell.mY)];
    // A later animation may have taken the slot of the same cell, so it is cleared only if it
    // still holds this sprite.
    if (slot && slot->mOwnId == id)
      slot = nullptr;
    mCellSpriteIds.erase(sprite);
    mRunningTileAnimations.erase(id);
    return;
  }
  auto number = std::find_if(mIntroSprites.begin(), mIntroSprites.end(),
                             [id](AnimationWidget* w) { return w->mOwnId == id; });
  if (number != mIntroSprites.end()) {
    // Off the list before the intro can end, so EndIntro does not call Finish on a number that is
    // already gone. The call below then counts it as settled.
    mIntroSprites.erase(number);
    AnimationPersisted(id);
  }
}

void PlayTileGrid::AnimationPersisted(int id) {
  if (mRunningTileAnimations.erase(id))
    return;
  // The erase must succeed first, so an unrelated id cannot end the intro again once the set is
  // empty. mStartingIntro holds the end back while StartIntro is still adding numbers.
  if (mIntroAnimations.erase(id) && mIntroAnimations.empty() && !mStartingIntro)
    EndIntro();
}

void PlayTileGrid::EndIntro() {
  // The last number has settled: the grid draws them from now on and takes input.
  // Taken off the list first: each one's end is reported here as it goes.
  const std::vector<AnimationWidget*> numbers = std::move(mIntroSprites);
  mIntroSprites.clear();
  for (AnimationWidget* sprite : numbers)
    sprite->Finish();
  // The alpha was 0 until now, which kept Draw from painting the numbers beneath the flying
  // sprites.
  mNumberAlpha = 1.0;
  SetDisabled(false);
  Invalidate();
}

void PlayTileGrid::AnimationSignal(int /*id*/, const std::u16string& message) {
  if (message != u"explode" || mExploded)
    return;
  mExploded = true;
  // The resting place for the spring in OnUpdateF. The moving position is kept in doubles so that
  // fractions of a pixel add up.
  mHome = {mX, mY};
  mPosX = mX;
  mPosY = mY;
  mExploding = true;
  // Negated, so positive constants throw the grid left and up.
  mVelX = -DoubleConstants[u"explosion_grid_speed_horiz"];
  mVelY = -DoubleConstants[u"explosion_grid_speed_vert"];
  mSpringX = DoubleConstants[u"explosion_grid_spring_horiz"];
  mSpringY = DoubleConstants[u"explosion_grid_spring_vert"];
  mDamping = DoubleConstants[u"explosion_grid_dampening"];

  const int n = GetSize();
  const int bottom = gAppBase ? gAppBase->mHeight : 600;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      AnimationWidget*& sprite = mCellSprites[static_cast<size_t>(x)][static_cast<size_t>(y)];
      if (!sprite || !IsSolidCell(mCells[static_cast<size_t>(x)][static_cast<size_t>(y)]))
        continue;
      Widget* shown = nullptr;
      // Takes the first sprite that FindSprite still returns; if there is none, the cell throws no
      // piece.
      for (const auto& entry : sprite->mSprites)
        if ((shown = sprite->FindSprite(entry.first)))
          break;
      if (shown) {
        // Absolute coordinates, since the piece leaves the grid and flies on its own.
        const Point at = shown->GetAbsPos();
        auto* dynamic = dynamic_cast<DynamicWidget*>(shown);
        auto* passive = dynamic_cast<PassiveWidget*>(shown);
        auto* piece = new DynamicWidget(at.mX, at.mY, passive ? passive->mImage : nullptr, 1.0, 0, 0);
        if (dynamic)
          piece->SetFrame(dynamic->mFrameIndex);
        // r sets both distance and arc: r = 4 aims 100 pixels to one side, r = 7 aims 175, and the
        // cubed factor grows from 0.00576 to about 0.031.
        const int r = 4 + Rand(4);
        const int s = Rand(2) ? 1 : -1;
        piece->ArcTo(at.mX + s * 25 * r, bottom, r * r * r * 0.00009, 5.0);
        piece->mFinishWhenDone = true;
        if (PlayGridScreen* screen = Screen())
          screen->TrackFlyingWidget(piece);
        else
          AddWidgetToParent(piece);
      }
      // The ids are forgotten before Finish, so an end reported from it finds no cell entry to act
      // on.
      mCellSpriteIds.erase(sprite->mOwnId);
      mRunningTileAnimations.erase(sprite->mOwnId);
      sprite->Finish();
      sprite = nullptr;
    }
  // Asked for after the loop, when the screen has been handed all the pieces it must wait for.
  if (PlayGridScreen* screen = Screen())
    screen->ShowFailScreen();
}

// Intro, hints, explosion ----------------------------------------------------------

void PlayTileGrid::StartIntro() {
  const int n = GetSize();
  if (mNumbersImage) {
    // AddIntroNumber computes its frames for this layout of 20 columns, so it is set before any
    // number is made.
    mNumbersImage->mNumCols = 20;
    mNumbersImage->mNumRows = 12;
  }
  // Centres a number in its cell: a 20-pixel image in a 40-pixel cell is moved in by 10.
  const int ox = mNumbersImage ? (mCellSize - mNumbersImage->GetCellWidth()) / 2 : 0;
  const int oy = mNumbersImage ? (mCellSize - mNumbersImage->GetCellHeight()) / 2 : 0;
  const std::u16string hole = SizedName(u"Hole%d", n);
  // A number that settles at once must not end the intro before the others start.
  mStartingIntro = true;
  for (int i = 0; i < n; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      const ClueList& clues = mClues[static_cast<size_t>(kind)][static_cast<size_t>(i)];
      const int count = static_cast<int>(clues.size());
      for (int j = 0; j < count; ++j) {
        // Negative, as clues lie above or left of the grid. Three clues with 30-pixel cells start
        // at -90, -60 and -30, so the last one touches the edge.
        const int along = -(count - j) * mCellSize;
        if (kind == 0)
          AddIntroNumber(ox + mCellSize * i, oy + along, clues[static_cast<size_t>(j)].mLength);
        else
          AddIntroNumber(ox + along, oy + mCellSize * i, clues[static_cast<size_t>(j)].mLength);
      }
      if (count > 0)
        continue;
      // A line without clues holds only holes.
      for (int j = 0; j < n; ++j) {
        const int x = kind == 0 ? i : j;
        const int y = kind == 0 ? j : i;
        // A cell where an empty row crosses an empty column is met twice; this keeps it to one
        // animation.
        if (IsRevealed(x, y))
          continue;
        mRules.MarkRevealed(x, y);
        StartTileAnimation(x, y, u"init_hole", hole, 0);
      }
    }
  }
  mStartingIntro = false;
  SetDisabled(true);
  // Covers a grid without any clue and numbers that all settled during the loop. It must follow
  // SetDisabled(true), because EndIntro enables the grid.
  if (mIntroAnimations.empty())
    EndIntro();
}

void PlayTileGrid::AddIntroNumber(int x, int y, int length) {
  auto* number = new AnimationWidget(u"intro_number", 0, 0);
  number->SetParameter(u"x", x);
  number->SetParameter(u"y", y);
  // Each size step of five has three rows of 20 frames. Length 4 gives frame 3 at size 5 and 3 +
  // 20 * 3 = 63 at size 10.
  number->SetParameter(u"frame", length - 1 + 20 * (3 * (GetSize() / 5) - 3));
  number->SetParameter(u"delay", 10 + Rand(150));
  mIntroSprites.push_back(number);
  mIntroAnimations.insert(number->mOwnId);
  AddWidget(number);
}

void PlayTileGrid::RevealHint(Point from, int count) {
  std::vector<Point> candidates;
  const int n = GetSize();
  const CellGrid& cells = mRules.GetCells();
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      if (cells[static_cast<size_t>(x)][static_cast<size_t>(y)] == 1 && !IsRevealed(x, y))
        candidates.push_back({x, y});
  RandomGenerator& random = GetHintRandom();
  // A forward shuffle: each candidate swaps with a random one among those up to and including
  // itself.
  for (size_t i = 1; i < candidates.size(); ++i)
    std::swap(candidates[i], candidates[random.NextInRange(static_cast<unsigned>(i + 1))]);

  // A negative count becomes 0 and a large one is capped: 10 asked with 6 candidates uncovers 6.
  const size_t chosen = std::min(candidates.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t k = 0; k < chosen; ++k) {
    const Point cell = candidates[k];
    const Point centre = CellCentre(cell);
    // from is already in the parent's coordinates, so only the target gets the grid's offset. The
    // delays run 0, 11, 22 and so on, which makes the trails leave one after another.
    auto* trail = new TrailWidget(u"revealed_tile", from.mX, from.mY, mX + centre.mX,
                                  mY + centre.mY, 11 * static_cast<int>(k));
    trail->mZOrder = 1;
    trail->mListener = this;
    mHintTrails[trail->mOwnId] = cell;
    // The cell goes from 1 to 3, so the test for 1 above passes it over if another hint is used
    // while this trail is still flying.
    mRules.GetCells()[static_cast<size_t>(cell.mX)][static_cast<size_t>(cell.mY)] += 2;
    SyncFromRules();
    AddWidgetToParent(trail);
  }
}

void PlayTileGrid::Explode() {
  StartFadeOut();
  if (mDynamite)
    mDynamite->Explode(this);
  else
    AnimationSignal(-1, u"explode"); // nothing to wait for
}

void PlayTileGrid::OnUpdate() {
  if (!mNumbersFading)
    return;
  // From 1.0 the fade takes about a hundred updates.
  mNumberAlpha -= 0.01;
  if (mNumberAlpha <= 0)
    mNumbersFading = false;
  Invalidate();
}

void PlayTileGrid::OnUpdateF(float fraction) {
  if (!mExploding)
    return;
  const double f = fraction;
  const int oldX = mX;
  mPosX += f * mVelX;
  mPosY += f * mVelY;
  mX = static_cast<int>(mPosX);
  mY = static_cast<int>(mPosY);
  // The pull grows with the distance from home, and the damping factor scales the speed after each
  // step.
  mVelX = mDamping * (mVelX + f * (mHome.mX - mPosX) * mSpringX);
  mVelY = mDamping * (mVelY + f * (mHome.mY - mPosY) * mSpringY);
  // The throw starts leftwards, so the grid must swing past home to the right and come back before
  // this holds. With home at 100, a step from 103 to 99 ends the motion and snaps to 100.
  if (oldX > mHome.mX && mX <= mHome.mX && mVelX < 0) {
    mExploding = false;
    mPosX = mHome.mX;
    mPosY = mHome.mY;
    Move(mHome.mX, mHome.mY);
  }
  InvalidateFull();
}

// Drawing --------------------------------------------------------------------------

bool PlayTileGrid::ShowsLine() const {
  // With the button down only the action counts: a refused press shows no line, and a drag keeps
  // its line even when the pointer leaves the grid.
  if (mIsDown)
    return GetAction() != TileAction::None;
  return mMouseOver && !mDisabled;
}

void PlayTileGrid::Draw(Graphics* g) {
  const bool showsLine = ShowsLine();
  if (showsLine)
    QueueOverlay(0);
  if (mNumberAlpha > 0 && mNumbersImage) {
    g->PushState();
    // Cancels the grid's own movement so the numbers stay put: home at 100 and the grid at 80
    // shifts them by 20.
    if (mExploding)
      g->Translate(mHome.mX - mX, mHome.mY - mY);
    // No line has index -1, so nothing is highlighted when no line is shown.
    const Point highlight = showsLine ? mEndCell : Point{-1, -1};
    const int ox = (mCellSize - mNumbersImage->GetCellWidth()) / 2;
    const int oy = (mCellSize - mNumbersImage->GetCellHeight()) / 2;
    if (mNumberAlpha < 1) {
      g->SetColor(Color(255, 255, 255, static_cast<int>(mNumberAlpha * 255)));
      g->SetColorizeImages(true);
    }
    const int n = GetSize();
    for (int i = 0; i < n; ++i) {
      const int columns = static_cast<int>(mClues[0][static_cast<size_t>(i)].size());
      // The same positions as in StartIntro, so the drawn numbers take over from the sprites
      // without a jump.
      for (int j = 0; j < columns; ++j)
        DrawClue(g, ox + mCellSize * i, oy - (columns - j) * mCellSize, 0, i, j,
                 highlight.mX == i);
      const int rows = static_cast<int>(mClues[1][static_cast<size_t>(i)].size());
      for (int j = 0; j < rows; ++j)
        DrawClue(g, ox - (rows - j) * mCellSize, oy + mCellSize * i, 1, i, j, highlight.mY == i);
    }
    g->PopState();
  }
  Grid::Draw(g);
}

void PlayTileGrid::DrawClue(Graphics* g, int x, int y, int kind, int line, int index,
                            bool highlighted) {
  if (!mNumbersImage || kind < 0 || kind > 1 || line < 0 || line >= GetSize())
    return;
  const ClueList& clues = mClues[static_cast<size_t>(kind)][static_cast<size_t>(line)];
  if (index < 0 || index >= static_cast<int>(clues.size()))
    return;
  const Point cell = GetClueImageCell(clues[static_cast<size_t>(index)], highlighted, GetSize());
  g->DrawImageCell(mNumbersImage, x, y, cell.mX, cell.mY);
}

void PlayTileGrid::DrawOverlay(Graphics* g) {
  if (!ShowsLine())
    return;
  const int n = GetSize();
  const int c = mCellSize;
  const int ex = mEndCell.mX;
  const int ey = mEndCell.mY;
  // Four bars run from the end cell to the grid's edges and leave the cell itself free. With size
  // 10, 20-pixel cells and column 3, the left bar is 60 wide and the right one starts at 80 and is
  // 120 wide.
  g->SetColor(mHighlightColor);
  if (ex > 0)
    g->FillRect(0, ey * c, ex * c, c);
  if (ey > 0)
    g->FillRect(ex * c, 0, c, ey * c);
  if (ex + 1 < n)
    g->FillRect((ex + 1) * c, ey * c, (n - ex - 1) * c, c);
  if (ey + 1 < n)
    g->FillRect(ex * c, (ey + 1) * c, c, (n - ey - 1) * c);

  // During a press the image follows the action being applied, which may differ from the selected
  // tool shown while hovering.
  const bool brush = mIsDown ? GetAction() == TileAction::Brush : mShovelSelected == 0;
  Image* image = brush ? mHighlightImage : mCrossImage;
  if (!image)
    return;
  const Point step = LineStep(mStartCell, mEndCell);
  Point cell = mStartCell;
  for (;;) {
    g->DrawImage(image, cell.mX * c, cell.mY * c);
    // Tested after drawing, so a one-cell line is still marked once. The check for a zero step
    // keeps the loop from running forever.
    if (cell == mEndCell || (step.mX == 0 && step.mY == 0))
      break;
    cell.mX += step.mX;
    cell.mY += step.mY;
  }
}

} // namespace Lumo
