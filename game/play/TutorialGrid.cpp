/*
 * Runs a scripted lesson on top of the play grid. Script tags handled by HandleCommand ask for
 * cells, open popups, highlight clues and add links. The cells asked for are kept in
 * mTutorialCells and counted in mRequired; CheckDrag turns away a line that crosses a cell not
 * asked for with the current tool, CanApply takes each cell off the count, and AfterDrag calls
 * Step to carry the script on once the count is 0. A popup's OK button carries it on in the same
 * way through ButtonClicked.
 */
#include "game/play/TutorialGrid.h"

#include <algorithm>
#include <cstdlib>

#include "core/Color.h"
#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/DynamicWidget.h"
#include "game/content/Localization.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/Hyperlink.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/TextboxPopup.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Compares addresses without following the pointer, so it can be asked about a menu that has
// already gone.
bool IsOpenMenu(Menu* menu) {
  if (!gGameApp)
    return false;
  const auto& open = gGameApp->mOpenMenus;
  return std::find(open.begin(), open.end(), menu) != open.end();
}

} // namespace

// Puzzle 0 takes the script "tutorial-1". The grid starts disabled, and StartPlay enables it just
// before running the script.
TutorialGrid::TutorialGrid(int mode, int set, int puzzle)
    : Animation<PlayTileGrid, int, int, int>(u"", mode, set, puzzle),
      mScriptName(WStrFormat(u"tutorial-%d", puzzle + 1)) {
  mFreePlay = false;
  mOverlay = new PassiveWidget(0, 0, nullptr, false);
  mOverlay->Resize(0, 0, 800, 600);
  mOverlay->mOverlayPriority = 1;
  mOverlay->mZOrder = 1;
  mContainer = mOverlay;
  AddWidgetToParent(mOverlay);
  const size_t n = static_cast<size_t>(GetSize());
  mTutorialCells.assign(n, std::vector<TutorialCell>(n));
  SetDisabled(true);
}

TutorialGrid::~TutorialGrid() = default;

void TutorialGrid::RemovedFromManager(WidgetManager* manager) {
  if (mPopup && IsOpenMenu(mPopup))
    mPopup->Close();
  mPopup = nullptr;
  mPopupText = nullptr;
  // The entries point to widgets on the overlay, so they are dropped before the overlay is
  // removed.
  mLinks.clear();
  if (mOverlay && mOverlay->mParent) {
    mOverlay->mParent->RemoveWidget(mOverlay);
    mOverlay = nullptr;
    // mContainer was set to the overlay in the constructor and must not go on pointing to it.
    mContainer = this;
  }
  Animation<PlayTileGrid, int, int, int>::RemovedFromManager(manager);
}

void TutorialGrid::StartPlay() {
  mFreePlay = false;
  // The qualified call runs Widget's own version and passes over any override in a derived class.
  Widget::SetDisabled(false);
  RunScript(mScriptName);
}

// Null for a cell off the grid; callers read that as nothing permitted there, or skip the cell.
TutorialCell* TutorialGrid::CellAt(int x, int y) {
  if (x < 0 || y < 0 || x >= GetSize() || y >= GetSize())
    return nullptr;
  return &mTutorialCells[static_cast<size_t>(x)][static_cast<size_t>(y)];
}

// The player's lines ----------------------------------------------------------------

void TutorialGrid::CheckDrag(Point start, Point end, Point step) {
  const int current = ActionBits(GetAction());
  int acceptable = 0;
  Point cell = start;
  for (;;) {
    const TutorialCell* wanted = CellAt(cell.mX, cell.mY);
    const int permitted = wanted ? wanted->mPermitted : 0;
    // Cells already uncovered count as acceptable too, so a line may cross them whichever tool is
    // held.
    if (IsRevealed(cell.mX, cell.mY) || mFreePlay || (permitted & current) != 0) {
      ++acceptable;
    } else {
      // The tutorial wants the other tool there, or nothing yet.
      ShowMenu(permitted != 0 ? new NoticeMenu(u"incorrect_tile_title", u"incorrect_tile_text")
                              : new NoticeMenu(u"blank_tile_title", u"blank_tile_text"));
      SetAction(TileAction::None);
      return;
    }
    // A zero step would never move on to end, so the walk stops after one cell. Otherwise end has
    // to lie on the line that step follows from start.
    if (cell == end || (step.mX == 0 && step.mY == 0))
      break;
    cell.mX += step.mX;
    cell.mY += step.mY;
  }
  // In this mode one line has to cover everything still required: with 5 cells required, a drag
  // over 3 is dropped without a notice.
  if (mRevealAll && acceptable < mRequired) {
    SetAction(TileAction::None);
    return;
  }
  // With nothing required no step is pending, so lines drawn in free play do not push the script
  // on.
  mDonePending = mRequired > 0;
}

// More than a test: granting the action clears the cell's entry. That ends its flashing and keeps
// a second call from lowering mRequired again for the same cell.
bool TutorialGrid::CanApply(int x, int y, int action) {
  if ((action & ActionBits(GetAction())) == 0)
    return false;
  TutorialCell* cell = CellAt(x, y);
  const int permitted = cell ? cell->mPermitted : 0;
  if (!mFreePlay && (action & permitted) == 0)
    return false;
  // Only a cell that was asked for counts off the cells still required, so the clue
  // highlights go back to blinking once the script has let the player go.
  if (cell) {
    if (cell->mPermitted != 0)
      --mRequired;
    *cell = {};
  }
  return true;
}

void TutorialGrid::AfterDrag() {
  // A partial line leaves the step pending: with 5 cells required, uncovering 3 leaves 2, and the
  // script waits for a later drag to finish them.
  if (!mDonePending || mRequired != 0)
    return;
  mDonePending = false;
  Step(true);
}

// Drawing ---------------------------------------------------------------------------

void TutorialGrid::DrawClue(Graphics* g, int x, int y, int kind, int line, int position,
                            bool highlighted) {
  if (!highlighted) {
    auto it = mClueHighlights.find({kind, line, position});
    // A highlighted clue is steady while cells are still required. With none left it blinks, lit
    // for the first 50 updates of each 100.
    highlighted = it != mClueHighlights.end() && it->second &&
                  (mRequired != 0 || mFlashTimer % 100 < 50);
  }
  PlayTileGrid::DrawClue(g, x, y, kind, line, position, highlighted);
}

void TutorialGrid::OnUpdate() {
  PlayTileGrid::OnUpdate();
  // Each flash group has 100 updates: with 2 groups the timer runs from 0 to 199, and group 1 has
  // its turn from 100. The script commands keep mFlashGroups at 1 or more, which the remainder
  // needs.
  mFlashTimer = (mFlashTimer + 1) % (mFlashGroups * 100);
  if (mFlashTimer % 100 == 0)
    Invalidate();
}

void TutorialGrid::Draw(Graphics* g) {
  PlayTileGrid::Draw(g);
  // Every frame, for the flashing cells; once is enough when the line shows too.
  if (!ShowsLine())
    QueueOverlay(0);
}

void TutorialGrid::DrawOverlay(Graphics* g) {
  PlayTileGrid::DrawOverlay(g);
  if (mRequired == 0)
    return;
  const int group = mFlashTimer / 100;
  const int c = GetCellSize();
  const bool dragging = mMouseOver || (mIsDown && GetAction() != TileAction::None);
  // Ordered by min and max because a drag may run left or up from its start cell.
  const int left = std::min(mStartCell.mX, mEndCell.mX), right = std::max(mStartCell.mX, mEndCell.mX);
  const int top = std::min(mStartCell.mY, mEndCell.mY), bottom = std::max(mStartCell.mY, mEndCell.mY);
  for (int x = 0; x < GetSize(); ++x)
    for (int y = 0; y < GetSize(); ++y) {
      const TutorialCell& cell = mTutorialCells[static_cast<size_t>(x)][static_cast<size_t>(y)];
      // Each bit of mFlashGroups is one group's turn. At timer 150 the group is 1, so a cell with
      // only bit 0 set is left out, while one with bits 0 and 1 shows in both turns.
      if (cell.mPermitted == 0 || ((cell.mFlashGroups >> group) & 1) == 0)
        continue;
      // No marker is drawn between the start and end cells of the player's own line.
      if (dragging && x >= left && x <= right && y >= top && y <= bottom)
        continue;
      Image* image = cell.mPermitted == 1 ? mHighlightImage : mCrossImage;
      if (image)
        g->DrawImage(image, x * c, y * c);
    }
}

// Script commands -------------------------------------------------------------------

bool TutorialGrid::HandleCommand(const std::u16string& tag) {
  // The commands that return true also set mState, to Idle or Paused; the others return false and
  // do not set it here.
  if (tag == u"popup") {
    ClosePopup();
    DynamicWidget* text = AddText(-30);
    if (!text)
      return false;
    mPopupText = text;
    // The text widget lends its position and image to the popup and is itself kept hidden.
    text->SetVisible(false);
    if (gGameApp) {
      mPopup = new TextboxPopup(text->mX, text->mY, text->mImage, this);
      ShowMenu(mPopup);
    }
    return false;
  }
  if (tag == u"ok") {
    if (!mPopup)
      return false; // nothing to wait for
    mPopup->EnableOkButton();
    // The script now waits for ButtonClicked, which closes the popup and calls Step.
    mState = Idle;
    return true;
  }
  if (tag == u"reveal" || tag == u"mark") {
    AskForCells(tag == u"reveal" ? ActionBits(TileAction::Brush) : ActionBits(TileAction::Shovel));
    return false;
  }
  if (tag == u"do-tiles") {
    // Hands over to the player; AfterDrag calls Step when the cells asked for are done.
    mState = Idle;
    return true;
  }
  if (tag == u"clear-tiles") {
    for (auto& column : mTutorialCells)
      std::fill(column.begin(), column.end(), TutorialCell{});
    // mRequired counts the entries that hold a permission, so it is reset together with them.
    mRequired = 0;
    mFlashGroups = 2;
    Invalidate();
    return false;
  }
  if (tag == u"set-flash-groups") {
    mFlashGroups = std::clamp(GetIntAttribute(u"count"), 1, kMaxFlashGroups);
    // Brings the timer into the new range at once: 350 with 2 groups becomes 150, so DrawOverlay
    // does not work out a group beyond the count.
    mFlashTimer %= mFlashGroups * 100;
    return false;
  }
  if (tag == u"highlight" || tag == u"unhighlight") {
    SetClueHighlight(tag == u"highlight");
    return false;
  }
  if (tag == u"set") {
    mRevealAll = GetAttribute(u"reveal-mode") == u"all";
    return false;
  }
  if (tag == u"flash") {
    if (auto* sprite = dynamic_cast<DynamicWidget*>(FindSprite(GetAttribute(u"id"))))
      sprite->Flash(50, 0, mFlashTimer % 100);
    // Carries on at the next update, so the sprites' own "flash" does not run as well.
    mPauseCount = 1;
    mState = Paused;
    return true;
  }
  if (tag == u"reset-timer") {
    mFlashTimer = 0;
    return false;
  }
  if (tag == u"add-link") {
    AddLink();
    return false;
  }
  if (tag == u"remove-link") {
    RemoveLink();
    return false;
  }
  return false;
}

void TutorialGrid::AskForCells(int permitted) {
  const int group = GetIntAttribute(u"group");
  // Keeps the shift by group below within the supported bits.
  if (group < 0 || group >= kMaxFlashGroups)
    return;
  mFlashGroups = std::max(mFlashGroups, group + 1);
  const int x1 = GetIntAttribute(u"x1");
  const int y1 = GetIntAttribute(u"y1");
  int x2 = GetIntAttribute(u"x2");
  int y2 = GetIntAttribute(u"y2");
  // Script coordinates count from 1, which leaves 0 free to mean the same column or row as the
  // first cell.
  if (x2 == 0)
    x2 = x1;
  if (y2 == 0)
    y2 = y1;
  // From 2,3 to 5,3 this gives dx 1, dy 0 and 3 steps, so four cells: columns 1 to 4 of row 2
  // counted from 0. A slanting line reaches its end only at 45 degrees, since both coordinates
  // move at each step.
  const int dx = Sign(x2 - x1), dy = Sign(y2 - y1);
  const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 0; i <= steps; ++i) {
    // 1-based in the script; cells off the grid are left out.
    TutorialCell* cell = CellAt(x1 - 1 + i * dx, y1 - 1 + i * dy);
    if (!cell)
      continue;
    // A cell asked for again is not counted twice. Its new permission replaces the old one, while
    // its flash groups add up.
    if (cell->mPermitted == 0)
      ++mRequired;
    cell->mPermitted = permitted;
    cell->mFlashGroups |= 1 << group;
  }
  Invalidate();
}

void TutorialGrid::SetClueHighlight(bool on) {
  int kind = 0;
  int line = 0;
  // A column wins when both attributes are given. kind is also the index into mClues, 0 for
  // columns and 1 for rows.
  if (!GetAttribute(u"col").empty()) {
    line = GetIntAttribute(u"col") - 1;
  } else {
    kind = 1;
    line = GetIntAttribute(u"row") - 1;
  }
  if (line < 0 || line >= GetSize())
    return;
  if (!GetAttribute(u"position").empty()) {
    mClueHighlights[{kind, line, GetIntAttribute(u"position") - 1}] = on;
  } else {
    // Without a position the whole line's clues are switched.
    const int count = static_cast<int>(mClues[static_cast<size_t>(kind)][static_cast<size_t>(line)].size());
    for (int position = 0; position < count; ++position)
      mClueHighlights[{kind, line, position}] = on;
  }
  Invalidate();
}

void TutorialGrid::AddLink() {
  if (!mOverlay)
    return;
  auto* link = new Hyperlink(this);
  link->mLabel = LocalizedText[GetAttribute(u"text")];
  link->SetFont(FONT_SMALL);
  link->mColor = Color(GetIntAttribute(u"red"), GetIntAttribute(u"green"), GetIntAttribute(u"blue"));
  link->mOverColor = Color(GetIntAttribute(u"highlight-red"), GetIntAttribute(u"highlight-green"),
                           GetIntAttribute(u"highlight-blue"));
  link->PlaceCentered(GetIntAttribute(u"x"), GetIntAttribute(u"y"), GetIntAttribute(u"width"));
  // Has to come before the map entry is overwritten, or the older widget would stay on the overlay
  // with no entry to remove it by.
  RemoveLink(); // a link of the same id gives way
  mOverlay->AddWidget(link);
  mLinks[GetAttribute(u"id")] = {link, GetAttribute(u"popup-title"), GetAttribute(u"popup-text")};
}

void TutorialGrid::RemoveLink() {
  auto it = mLinks.find(GetAttribute(u"id"));
  if (it == mLinks.end())
    return;
  if (mOverlay)
    mOverlay->RemoveWidget(it->second.mLink);
  mLinks.erase(it);
}

void TutorialGrid::ClosePopup() {
  // The menu may have been closed by other means, so it is looked up among the open ones before it
  // is used.
  if (mPopup && IsOpenMenu(mPopup))
    mPopup->Close();
  // The script may have removed the text itself.
  if (mPopupText && mOverlay &&
      std::find(mOverlay->mWidgets.begin(), mOverlay->mWidgets.end(), mPopupText) !=
          mOverlay->mWidgets.end())
    mPopupText->Finish();
  mPopup = nullptr;
  mPopupText = nullptr;
}

void TutorialGrid::ButtonClicked(int id) {
  if (mPopup && mPopup->mOkButton && id == mPopup->mOkButton->mId) {
    // Closed before Step, because a popup command run by the script would set mPopup to a new
    // popup.
    ClosePopup();
    Step(true);
    return;
  }
  for (const auto& [name, link] : mLinks)
    if (link.mLink->mId == id) {
      ShowMenu(new NoticeMenu(link.mTitleKey, link.mTextKey));
      return;
    }
}

} // namespace Lumo
