/*
 * Keeps a fixed number of player slots, where giving a slot a different name starts its progress
 * afresh.
 */
#include "game/content/ProfileList.h"

namespace Lumo {

ProfileList gProfileList;

ProfileList::ProfileList() : mSlots(NUM_SLOTS) {}

void ProfileList::SetProfileName(int index, const std::u16string& name) {
  Profile& slot = mSlots[static_cast<size_t>(index)];
  if (slot.mName == name)
    return;
  slot.mName = name;
  slot.mState = ProfileState();
}

} // namespace Lumo
