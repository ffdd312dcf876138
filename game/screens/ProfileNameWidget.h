#pragma once
// The button of one player slot on the player-select screen. It shows the slot's name
// or a placeholder, looks pressed while selected, and takes typed letters for the name.

#include <cstddef>
#include <functional>
#include <string>

#include "game/screens/Button.h"

namespace Lumo {

class PlayerSelectMenu;

class ProfileNameWidget : public Button {
public:
  // The owner (the player-select screen) hears the slot's clicks, and Enter typed in
  // the slot ends its naming there.
  template <typename Owner>
  ProfileNameWidget(int centerX, int y, const std::u16string& name, Owner* owner)
      : ProfileNameWidget(centerX, y, name, owner,
                          owner ? static_cast<ButtonListener*>(owner) : nullptr) {
    if (owner)
      mCommitSlot = [owner] { owner->CommitSlot(); };
  }
  ProfileNameWidget(int centerX, int y, const std::u16string& name, std::nullptr_t)
      : ProfileNameWidget(centerX, y, name, static_cast<PlayerSelectMenu*>(nullptr), nullptr) {}

  void KeyChar(char16_t ch) override;

  void Select();
  void Deselect();
  void Clear();

  bool mEmpty = true; // no name: the label is a placeholder
  PlayerSelectMenu* mOwner = nullptr;
  std::function<void()> mCommitSlot;

private:
  ProfileNameWidget(int centerX, int y, const std::u16string& name, PlayerSelectMenu* owner,
                    ButtonListener* listener);
};

} // namespace Lumo
