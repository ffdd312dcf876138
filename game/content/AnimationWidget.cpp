/*
 * Starts the script, then places the sprite; when the script ends, so does the sprite.
 */
#include "game/content/AnimationWidget.h"

namespace Lumo {

AnimationWidget::AnimationWidget(const std::u16string& scriptName, int x, int y)
    : Animation(scriptName) {
  MoveTo(x, y, 0, 0, false, 0, false);
}

void AnimationWidget::OnScriptFinished() { Finish(); }

} // namespace Lumo
