#include "game/screens/ConfirmQuitMenu.h"

#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/screens/GameApp.h"

namespace Lumo {

namespace {

// The question claims the progress is saved; after a failed save it says otherwise.
std::u16string QuitText() {
  if (!ProfileManager::LastSaveFailed())
    return LocalizedText[u"quit_text"];
  return LocalizedText[u"quit_text_unsaved"];
}

} // namespace

ConfirmQuitMenu::ConfirmQuitMenu()
    : ConfirmMenu(LocalizedText[u"quit_title"], QuitText(), u"quit_confirm", u"quit_cancel") {}

void ConfirmQuitMenu::OnConfirm() {
  if (gAppBase)
    gAppBase->BeginShutdown();
}

} // namespace Lumo
