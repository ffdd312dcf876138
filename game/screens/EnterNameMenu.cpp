#include "game/screens/EnterNameMenu.h"

#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/TitleScreen.h"
#include "graphics/Graphics.h"
#include "widgets/EditWidget.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
constexpr size_t kMaxNameLength = 10;
} // namespace

bool NameCharAllowed(const std::u16string& text, char16_t ch) {
  if (text.size() >= kMaxNameLength)
    return false;
  if (ch < (text.empty() ? 33 : 32))
    return false;
  // The profile file's reader drops "=" inside a quoted value.
  return ch != u'"' && ch != u'\\' && ch != u'=';
}

bool NameAllowed(const std::u16string& name) {
  std::u16string typed;
  for (char16_t ch : name) {
    if (!NameCharAllowed(typed, ch))
      return false;
    typed.push_back(ch);
  }
  return true;
}

EnterNameMenu::EnterNameMenu(TitleScreen* titleScreen)
    : Menu(IMAGE_ENTER_NAME, true, true), mTitleScreen(titleScreen) {
  mEdit = new EditWidget(gNextWidgetId++, this);
  mEdit->SetFont(FONT_MEDIUM_LIGHT);
  mEdit->SetColor(EditWidget::COLOR_BKG, Color(0, 0, 0, 0));
  mEdit->SetColor(EditWidget::COLOR_OUTLINE, Color(0, 0, 0, 0));
  mEdit->SetColor(EditWidget::COLOR_TEXT, GetColorConstant(u"medium_light"));
  mEdit->SetColor(EditWidget::COLOR_HILITE, Color(250, 203, 25));
  mEdit->SetColor(EditWidget::COLOR_HILITE_TEXT, GetColorConstant(u"medium_light_hover"));
  mEdit->Resize(23, 52, 224, 30);
  mEdit->SetVisible(true);
  AddWidget(mEdit);
  mOkButton = AddTextButton(u"", 280, 54, IMAGE_ENTER_NAME_OK_UP, IMAGE_ENTER_NAME_OK_DOWN,
                            IMAGE_ENTER_NAME_OK_OVER, nullptr);
}

void EnterNameMenu::AddedToManager(WidgetManager* manager) {
  Menu::AddedToManager(manager);
  if (mWidgetManager)
    mWidgetManager->SetFocus(mEdit);

}

// The box itself takes no typing: whenever it gets the focus (also when the
// application gives it back on showing it), the name field takes it over.
void EnterNameMenu::GotFocus() {
  Menu::GotFocus();
  if (mWidgetManager && mEdit->mWidgetManager == mWidgetManager)
    mWidgetManager->SetFocus(mEdit);
}

void EnterNameMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  g->SetFont(FONT_MEDIUM_LIGHT);
  g->SetColor(GetColorConstant(u"medium_light"));
  g->DrawTextLine(LocalizedText[u"enter_name_menu"], mWidth / 2, 35, -1, 0);
}

void EnterNameMenu::ButtonClicked(int id) {
  Menu::ButtonClicked(id);
  if (id != mOkButton->mId || mDone || mEdit->mText.empty())
    return;
  mDone = true;
  ProfileManager::CreateProfile(mEdit->mText);
  Close();
  if (mTitleScreen)
    mTitleScreen->Continue();
}

bool EnterNameMenu::AllowKey(int id, int keyCode) {
  if (id != mEdit->mId || keyCode != 13)
    return true;
  if (!mEdit->mText.empty())
    ButtonClicked(mOkButton->mId);
  return false;
}

bool EnterNameMenu::AllowChar(int id, char16_t ch) {
  return id != mEdit->mId || NameCharAllowed(mEdit->mText, ch);
}

// A pasted run, or a character typed before the start of the name, is checked as a
// whole: the name must still be one that could have been typed.
bool EnterNameMenu::AllowText(int id, const std::u16string& newText) {
  return id != mEdit->mId || NameAllowed(newText);
}

} // namespace Lumo
