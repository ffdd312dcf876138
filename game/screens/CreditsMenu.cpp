/*
 * Scrolls a list whose total height is worked out once, in the constructor, from the same line
 * heights that Draw steps by. UpdateF moves the offset and starts over when the list has passed;
 * Draw turns the offset into the y of the first line. The play time is also formatted once, so it
 * stands still while the screen is open.
 */
#include "game/screens/CreditsMenu.h"

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Lumo {

namespace {

constexpr int kHeadingLine = 44;
constexpr int kNameLine = 36;
// Room between a plated line's text and the edge of its plate: little above and
// below, where the name under a heading comes close.
constexpr int kPlatePadX = 12, kPlatePadY = 3;

} // namespace

CreditsMenu::CreditsMenu() : Menu(ImageTable[u"Background"], false, false) {
  mBackButton = AddButton(550, 495, u"credits_back");
  const ProfileState* profile = ProfileManager::GetCurrentProfile();
  mElapsedTime = WStrFormatChecked(LocalizedText[u"elapsed_time"].c_str(),
                                   profile ? profile->mHours : 0, profile ? profile->mMinutes : 0);
  // The 40 is the disclaimer's share. Two headings and five names give 40 + 88 + 180 = 308.
  // Changing a line height in Draw alone would make the list restart too early or too late.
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
  // At this point the disclaimer's baseline has reached the band's top edge: with a height of 308
  // it lies at 135 - 308 + 268 + 20 = 115.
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
  // The clip holds only until PopState, so the title and the bottom lines, which lie outside the
  // band, are drawn before it.
  g->ClipRect(0, 115, mWidth, 360);
  // Headings and the golden disclaimer read on a dark plate of their own, whatever
  // the backdrop shows behind them; the plates scroll with their lines.
  Image* plate = ImageTable[u"credits_plate"];
  // The font must be set before the text is measured, and the plate drawn before the text. A text
  // 100 wide gets a plate from 488 to 612, centred on 550.
  auto drawOnPlate = [&](Font* font, const Color& colour, const std::u16string& text, int y, int width) {
    g->SetFont(font);
    if (plate && font) {
      const int w = g->DrawTextLine(text, 0, 0, 0, Graphics::JUSTIFY_LEFT, false);
      g->DrawImageNineSlice(Rect(550 - w / 2 - kPlatePadX, y - font->GetAscent() - kPlatePadY,
                                 w + 2 * kPlatePadX, font->GetHeight() + 2 * kPlatePadY),
                            plate);
    }
    g->SetColor(colour);
    g->DrawTextLine(text, 550, y, width, Graphics::JUSTIFY_CENTER);
  };
  // At the start offset of -350 this is 485, ten pixels below the band's bottom edge at 475.
  int y = static_cast<int>(135 - mScrollOffset);
  for (const Credit& credit : Credits) {
    if (!credit.mTitle.empty()) {
      drawOnPlate(FONT_MEDIUM_LIGHT, GetColorConstant(u"medium_light"), credit.mTitle, y + 10, 0);
      y += kHeadingLine;
    } else {
      g->SetFont(FONT_LARGE);
      g->SetColor(GetColorConstant(u"large"));
      g->DrawTextLine(credit.mName, 550, y, 0, Graphics::JUSTIFY_CENTER);
      y += kNameLine;
    }
  }
  drawOnPlate(FONT_SMALL, Color(250, 203, 25), LocalizedText[u"credits_disclaimer"], y + 20, -1);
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
