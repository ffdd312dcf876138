#pragma once
// A sprite that plays one animation script and removes itself when the script ends.
// It shows nothing of its own: the sprites its script creates are its children, placed
// relative to it and moving with it.

#include <string>

#include "game/content/Animation.h"
#include "game/content/DynamicWidget.h"

namespace Lumo {

class AnimationWidget : public Animation<DynamicWidget, void*, void*, void*> {
public:
  AnimationWidget(const std::u16string& scriptName, int x, int y);

  void OnScriptFinished() override;
};

} // namespace Lumo
