/*
 * Puts the profile's name into the localised question and leaves the deletion itself to the owner,
 * which acts before ConfirmMenu closes the box. With no owner, confirming only closes it.
 */
#include "game/screens/ConfirmDeleteMenu.h"

#include "core/Common.h"
#include "game/content/Localization.h"
#include "game/screens/PlayerSelectMenu.h"

namespace Lumo {

ConfirmDeleteMenu::ConfirmDeleteMenu(const std::u16string& profileName, PlayerSelectMenu* owner)
    : ConfirmMenu(LocalizedText[u"delete_title"],
                  WStrFormatChecked(LocalizedText[u"delete_text"].c_str(), profileName),
                  u"delete_confirm", u"delete_cancel"),
      mOwner(owner) {}

void ConfirmDeleteMenu::OnConfirm() {
  if (mOwner)
    mOwner->DeleteSelected();
}

} // namespace Lumo
