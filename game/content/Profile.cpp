/*
 * Builds a player's empty progress from PuzzleTable and writes it out as XML. Both go through
 * modes, sets and puzzles in table order, and the written elements carry no names or numbers, so
 * position alone tells which puzzle an entry belongs to.
 */
#include "game/content/Profile.h"

#include "core/Common.h"
#include "game/content/PuzzleStats.h"

namespace Lumo {

ProfileState::ProfileState() {
  for (size_t m = 0; m < mModes.size(); ++m) {
    // The shape is taken at the moment of construction; sets added to the table later get no entry
    // here.
    for (const auto& set : PuzzleTable[m]) {
      SetProgress progress;
      progress.mPuzzles.resize(set.size());
      mModes[m].push_back(std::move(progress));
    }
  }
  if (!mModes[0].empty())
    mModes[0][0].mUnlock = 1;
}

void ProfileState::AppendXml(std::u16string& text) const {
  text += WStrFormat(u"<state started=\"%d\" current-country=\"%d\" made-mistake=\"%d\" "
                     u"seen-hint=\"%d\" disable-tips=\"%d\" toggle-mode=\"%d\" hours=\"%d\" "
                     u"minutes=\"%d\" centiseconds=\"%d\">",
                     mStarted ? 1 : 0, mCurrentCountry, mMadeMistake ? 1 : 0, mSeenHint ? 1 : 0,
                     mDisableTips ? 1 : 0, mToggleMode ? 1 : 0, mHours, mMinutes, mCentiseconds);
  for (const auto& mode : mModes) {
    text += u"<mode>";
    for (const auto& set : mode) {
      // The unlock count is written per set, the completion and best time per puzzle.
      text += WStrFormat(u"<set unlock=\"%d\">", set.mUnlock);
      for (const auto& puzzle : set.mPuzzles)
        text += WStrFormat(u"<puzzle completed=\"%d\" best-time=\"%d\"/>", puzzle.mCompleted ? 1 : 0,
                           puzzle.mBestTime);
      text += u"</set>";
    }
    text += u"</mode>";
  }
  text += u"</state>";
}

} // namespace Lumo
