#pragma once
// The game behind the script interpreter: the built-in commands that create sprites,
// change them and play sounds, the scripted sprites "play" starts, the motion test of
// "wait" and the game's pause.

#include <string>
#include <utility>
#include <vector>

#include "game/content/Animation.h"

namespace Lumo {

class DynamicWidget;

class SpriteCommands : public AnimationServices {
public:
  bool IsGamePaused() override;
  bool IsSpriteMoving(Widget* sprite) override;
  Child CreateAnimationWidget(const std::u16string& script, int x, int y,
                              const std::vector<std::pair<std::u16string, std::u16string>>& parameters,
                              AnimationListener* listener) override;
  bool RunSpriteCommand(AnimationRunner& runner, const std::u16string& tag) override;

  // x and y moved by the sprite's size as "align" and "valign" ask.
  static void Align(AnimationRunner& runner, const Widget* sprite, int& x, int& y);

private:
  bool AddImage(AnimationRunner& runner);
  void AddRect(AnimationRunner& runner);
  void Attach(AnimationRunner& runner);
  void AddSparkle(AnimationRunner& runner);
  // A command on the sprite named by "id"; false when the tag is none of them.
  bool RunOnSprite(AnimationRunner& runner, const std::u16string& tag, DynamicWidget* sprite);
};

// The services the interpreter uses while no other are set.
AnimationServices& GetGameAnimationServices();

} // namespace Lumo
