#pragma once
// The eight player slots and the selected one.

#include <string>
#include <vector>

#include "game/content/Profile.h"

namespace Lumo {

class ProfileList {
public:
  enum { NUM_SLOTS = 8 };

  // Eight free slots with fresh progress, nothing selected.
  ProfileList();

  // Nothing when the slot already has exactly that name; otherwise the slot takes the
  // name and starts afresh (the empty name frees it). The index is not checked.
  void SetProfileName(int index, const std::u16string& name);

  int mSelected = -1;
  std::vector<Profile> mSlots;
};

extern ProfileList gProfileList;

} // namespace Lumo
