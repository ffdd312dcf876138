#include "game/screens/CreditsMenu.h"

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"

namespace Lumo {

namespace {

constexpr int kHeadingLine = 44;
constexpr int kNameLine = 36;

} // namespace

CreditsMenu::CreditsMenu() : Menu(ImageTable[u"Background"], false, false) {
  mBackButton = AddButton(550, 495, u"credits_back");
  const ProfileState* profile = ProfileManager::GetCurrentProfile();
  mElapsedTime = WStrFormatChecked(LocalizedText[u"elapsed_time"].c_str(),
                                   profile ? profile->mHours : 0, profile ? profile->mMinutes : 0);
  mListHeight = 40;
  for (const Credit& credit : Credits)
    mListHeight += credit.mTitle.empty() ? kNameLine : kHeadingLine;
  mScrollOffset = kStartOffset;
}

CreditsMenu::~CreditsMenu() = default;

void CreditsMenu::UpdateF(float fraction) {
  Menu::UpdateF(fraction);
  if (mInactive)
    return;
  mScrollOffset += 0.4 * fraction;
  if (mScrollOffset > mListHeight)
    mScrollOffset = kStartOffset;
  Invalidate();
}

void CreditsMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  g->SetFont(FONT_LARGE);
  g->SetColor(GetColorConstant(u"large"));
  g->DrawTextLine(LocalizedText[u"credits_title"], 550, 65, -1, Graphics::JUSTIFY_CENTER);

  g->SetFont(FONT_SMALL);
  g->SetColor(Color::Black);
  if (gAppBase)
    g->DrawTextLine(StringToWString(gAppBase->mProductVersion), 737, 580, 0,
                    Graphics::JUSTIFY_CENTER);
  g->DrawTextLine(mElapsedTime, 160, 580, 0, Graphics::JUSTIFY_CENTER);

  g->PushState();
  g->ClipRect(0, 115, mWidth, 360);
  int y = static_cast<int>(135 - mScrollOffset);
  for (const Credit& credit : Credits) {
    if (!credit.mTitle.empty()) {
      g->SetFont(FONT_MEDIUM_LIGHT);
      g->SetColor(GetColorConstant(u"medium_light"));
      g->DrawTextLine(credit.mTitle, 550, y + 10, 0, Graphics::JUSTIFY_CENTER);
      y += kHeadingLine;
    } else {
      g->SetFont(FONT_LARGE);
      g->SetColor(GetColorConstant(u"large"));
      g->DrawTextLine(credit.mName, 550, y, 0, Graphics::JUSTIFY_CENTER);
      y += kNameLine;
    }
  }
  g->SetFont(FONT_SMALL);
  g->SetColor(Color(250, 203, 25));
  g->DrawTextLine(LocalizedText[u"credits_disclaimer"], 550, y + 20, -1, Graphics::JUSTIFY_CENTER);
  g->PopState();
}

void CreditsMenu::ButtonClicked(int id) {
  Menu::ButtonClicked(id);
  if (mBackButton && id == mBackButton->mId) {
    ShowMainMenu();
    Close();
  }
}

} // namespace Lumo
