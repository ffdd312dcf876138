/*
 * Builds the script table from start tags alone. An "animation" tag opens a script under its name,
 * and later tags are appended to the open script as commands, so file order becomes command order.
 */
#include "game/content/AnimationStats.h"

#include "core/XMLParser.h"
#include "game/content/ContentServices.h"

namespace Lumo {

std::map<std::u16string, AnimationScript> AnimationTable;

AnimationScript& FindAnimationScript(const std::u16string& name) { return AnimationTable[name]; }

AnimationStats::AnimationStats(bool countOnly) : mCountOnly(countOnly) {
  ParseDataFile("animations.xml");
}

void AnimationStats::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (mCountOnly) {
    if (tag == u"animation")
      ++mElementCount;
    return;
  }
  if (tag == u"animations")
    return;
  if (tag == u"animation") {
    const std::u16string name = Attr(element, u"name");
    AnimationScript& script = AnimationTable[name];
    // A repeated name starts again from an empty script instead of extending the earlier one.
    script = AnimationScript();
    script.mName = name;
    mCurrentScript = &script;
    GetContentServices().AdvanceLoadingProgress();
    return;
  }
  // A command before the first script has nowhere to go.
  if (!mCurrentScript)
    return;
  ScriptCommand command = element.mAttributes;
  // Set after the attributes are copied, so the element's name wins over an attribute that is
  // itself called "tag".
  command[u"tag"] = tag;
  mCurrentScript->mCommands.push_back(std::move(command));
}

} // namespace Lumo
