/*
 * Fills SetTable from the start tags the parser reports, and answers lookups into it. No mode
 * index is read: the order of the "mode" tags gives it, and "group" and "music" tags belong to the
 * set opened last, so the order of the tags carries meaning.
 */
#include "game/content/SetStats.h"

#include "core/XMLParser.h"
#include "game/content/Assets.h"

namespace Lumo {

std::array<std::vector<SetInfo>, 2> SetTable;

const SetInfo& GetSetInfo(int mode, int set) {
  static const SetInfo kEmpty;
  if (mode < 0 || mode >= static_cast<int>(SetTable.size()) || set < 0 ||
      set >= static_cast<int>(SetTable[mode].size()))
    return kEmpty;
  return SetTable[mode][set];
}

int GetSetCount(int mode) {
  if (mode < 0 || mode >= static_cast<int>(SetTable.size()))
    return 0;
  return static_cast<int>(SetTable[mode].size());
}

SetStats::SetStats() { ParseDataFile("sets.xml"); }

void SetStats::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (tag == u"mode") {
    ++mModeIndex;
    mCurrentSet = nullptr;
  } else if (tag == u"set") {
    mCurrentSet = nullptr;
    // mCurrentSet is already null here, so the groups and music of a set in a surplus mode are
    // dropped instead of joining the previous set.
    if (mModeIndex < 0 || mModeIndex >= static_cast<int>(SetTable.size()))
      return;
    SetInfo info;
    info.mName = Attr(element, u"name");
    info.mX = ParseInt(Attr(element, u"x"));
    info.mY = ParseInt(Attr(element, u"y"));
    SetTable[mModeIndex].push_back(std::move(info));
    // Taken after the push, because push_back may move the vector's elements and leave an older
    // pointer dangling.
    mCurrentSet = &SetTable[mModeIndex].back();
  } else if (tag == u"group") {
    if (mCurrentSet)
      mCurrentSet->mGroupSizes.push_back(ParseInt(Attr(element, u"size")));
  } else if (tag == u"music") {
    if (mCurrentSet)
      mCurrentSet->mMusicIds.push_back(MusicTable[Attr(element, u"name")]);
  }
}

} // namespace Lumo
