#include "game/screens/Board.h"

#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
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
  g->SetColor(GetColorConstant(u"large"));
  g->SetFont(FONT_LARGE);
  g->DrawTextLine(LocalizedText[u"paused"], mWidth / 2, mHeight / 2, 0, 0);
}

} // namespace Lumo
