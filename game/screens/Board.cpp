/*
 * While the game is paused, Update leaves the clock alone and Draw only queues an overlay pass, so
 * DrawOverlay's shade and text come after the ordinary drawing. SetPaused drives both through
 * mPaused. The play time sits in the current profile, not here, so without a profile nothing is
 * counted.
 */
#include "game/screens/Board.h"

#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Lumo {

Board::Board(GameApp*) {}

Board::~Board() { ProfileManager::SaveProfiles(); }

void Board::SetPaused(bool paused) {
  mPaused = paused;
  Invalidate();
}

void Board::AddedToManager(WidgetManager* manager) {
  WidgetContainer::AddedToManager(manager);
  ShowMainMenu();
}

void Board::Update() {
  Widget::Update();
  if (mPaused)
    return;
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (!profile)
    return;
  // One count per update: at 5999 the next update makes 6000, which becomes one minute and 0 left
  // over. The 60th minute likewise turns into an hour.
  if (++profile->mCentiseconds >= 6000) {
    ++profile->mMinutes;
    profile->mCentiseconds -= 6000;
    if (profile->mMinutes >= 60) {
      ++profile->mHours;
      profile->mMinutes -= 60;
    }
  }
}

void Board::Draw(Graphics*) {
  if (mPaused)
    QueueOverlay(3);
}

void Board::DrawOverlay(Graphics* g) {
  g->SetColor(Color(0, 0, 0, 128));
  g->FillRect(0, 0, mWidth, mHeight);
  // The dark letters of the notice lie on a paper of their own, whatever the
  // darkened screen shows behind them.
  const std::u16string& text = LocalizedText[u"paused"];
  g->SetFont(FONT_LARGE);
  if (Image* plate = ImageTable[u"pause_plate"]; plate && FONT_LARGE) {
    constexpr int kPadX = 24, kPadY = 10;
    const int w = g->DrawTextLine(text, 0, 0, 0, Graphics::JUSTIFY_LEFT, false);
    // The text's y is its baseline, so the plate starts one ascent plus the padding above it. A
    // text 100 wide on a screen 800 wide gets a plate from 326 to 474.
    g->DrawImageNineSlice(Rect(mWidth / 2 - w / 2 - kPadX, mHeight / 2 - FONT_LARGE->GetAscent() - kPadY,
                               w + 2 * kPadX, FONT_LARGE->GetHeight() + 2 * kPadY),
                          plate);
  }
  g->SetColor(GetColorConstant(u"large"));
  g->DrawTextLine(text, mWidth / 2, mHeight / 2, 0, 0);
}

} // namespace Lumo
