#include "game/screens/ConfirmQuitMenu.h"

#include "game/content/Localization.h"
#include "game/screens/GameApp.h"

namespace Lumo {

ConfirmQuitMenu::ConfirmQuitMenu()
    : ConfirmMenu(LocalizedText[u"quit_title"], LocalizedText[u"quit_text"], u"quit_confirm",
                  u"quit_cancel") {}

void ConfirmQuitMenu::OnConfirm() {
  if (gAppBase)
    gAppBase->BeginShutdown();
}

} // namespace Lumo
