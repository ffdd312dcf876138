#pragma once
// One player's slot: the name and the progress through every mode, set and puzzle,
// with the flags and the play time the screens keep.

#include <array>
#include <string>
#include <vector>

namespace Lumo {

struct PuzzleProgress {
  bool mCompleted = false;
  int mBestTime = 0; // seconds, 0 = no time yet
};

struct SetProgress {
  std::vector<PuzzleProgress> mPuzzles;
  int mUnlock = 0; // groups open to play
};

class ProfileState {
public:
  // Fresh progress shaped after PuzzleTable: one entry per set and puzzle, all
  // locked but the first group of the first set of the main game.
  ProfileState();

  // Appends the "state" element of the profile file.
  void AppendXml(std::u16string& text) const;

  std::array<std::vector<SetProgress>, 2> mModes;
  bool mStarted = false;
  bool mMadeMistake = false;
  bool mSeenHint = false;
  bool mDisableTips = false;
  bool mToggleMode = false;
  int mCurrentCountry = 0;
  int mHours = 0;
  int mMinutes = 0;
  int mCentiseconds = 0;
};

struct Profile {
  std::u16string mName; // empty = free slot
  ProfileState mState;
};

} // namespace Lumo
