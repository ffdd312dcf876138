#pragma once
// The animation script interpreter. Animation<T, A, B, C> derives from its host T (a
// widget) and runs one script of AnimationTable at a time on it: flow commands (waits,
// pause, persist, loops, load, play, signal) here, sprite commands through the sprite
// command hook, and commands of the host's own through HandleCommand.

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/content/AnimationStats.h"
#include "widgets/Widget.h"
#include "widgets/WidgetContainer.h"

namespace Lumo {

class DynamicWidget;
class Graphics;
class Image;
class WidgetManager;

// One process-wide id counter for menus, game buttons and interpreters.
extern int gNextWidgetId;

class AnimationListener {
public:
  // A listener that goes is forgotten by every interpreter that would report to it.
  virtual ~AnimationListener();
  // The animation with this id left its widget manager.
  virtual void AnimationEnded(int /*id*/) {}
  virtual void AnimationPersisted(int /*id*/) {}
  virtual void AnimationSignal(int /*id*/, const std::u16string& /*message*/) {}
};

enum ScriptState { Paused = 0, WaitMotion = 1, WaitAnimations = 2, Idle = 3 };

struct LoopEntry {
  size_t mStart = 0; // index of the "start-loop" command
  int mCount = 0;
};

class AnimationRunner;

// What the interpreter needs of the game around it. The defaults of this class run
// scripts with no game behind them: nothing is paused, nothing moves, "play" starts
// nothing and no sprite command is known. While none are set the game's own are used.
class AnimationServices {
public:
  virtual ~AnimationServices() = default;
  // The game's pause count is above 0.
  virtual bool IsGamePaused() { return false; }
  // The sprite is still moving, rotating, fading or scaling.
  virtual bool IsSpriteMoving(Widget* /*sprite*/) { return false; }
  struct Child {
    Widget* mWidget = nullptr;
    int mId = -1;
  };
  // "play": a new scripted sprite of that script at (x, y), not yet added, with these
  // parameters and listener. A null widget when none can be made.
  virtual Child CreateAnimationWidget(const std::u16string& /*script*/, int /*x*/, int /*y*/,
                                      const std::vector<std::pair<std::u16string, std::u16string>>&,
                                      AnimationListener* /*listener*/) {
    return {};
  }
  // A built-in sprite or sound command ("add", "move", ...). True when the tag was one.
  virtual bool RunSpriteCommand(AnimationRunner& /*runner*/, const std::u16string& /*tag*/) {
    return false;
  }
};

AnimationServices& GetAnimationServices();
// Not owned; null goes back to the game's own.
void SetAnimationServices(AnimationServices* services);

// The host-independent part of the interpreter.
class AnimationRunner {
public:
  // Commands one Step may execute before the script is made to wait one update: an
  // endless loop without a wait must not freeze the program.
  static constexpr int kStepBudget = 10000;
  // Deepest chain of "load"s inside loaded commands, and the longest a script may grow.
  static constexpr int kMaxLoadDepth = 16;
  static constexpr size_t kMaxScriptLength = 100000;
  // Deepest chain of children started by "play" within one another's attachment.
  static constexpr int kMaxPlayNesting = 32;

  AnimationRunner();
  virtual ~AnimationRunner();
  AnimationRunner(const AnimationRunner&) = delete;
  AnimationRunner& operator=(const AnimationRunner&) = delete;

  void RunScript(const std::u16string& name);
  // Executes from the current command (or the next one when advance is true) until a
  // command stops; false when the script ran past its end.
  bool Step(bool advance);

  const std::u16string& GetAttribute(const std::u16string& name) const;
  int GetIntAttribute(const std::u16string& name) const;
  double GetFloatAttribute(const std::u16string& name) const;
  int GetIntAttributeOr(const std::u16string& name, int fallback) const;
  double GetFloatAttributeOr(const std::u16string& name, double fallback) const;
  Image* GetImageAttribute(const std::u16string& name) const;

  void SetParameter(const std::u16string& name, const std::u16string& value);
  void SetParameter(const std::u16string& name, const char16_t* value) {
    SetParameter(name, std::u16string(value));
  }
  void SetParameter(const std::u16string& name, int value);
  void SetParameter(const std::u16string& name, double value);

  // The sprite entered under that id, null when there is none or it has left the
  // container's tree.
  Widget* FindSprite(const std::u16string& id) const;
  // The current command, null when the script has ended.
  const ScriptCommand* GetCurrentCommand() const;

  // The text sprite of the current command (an "add" with "text", or a host's popup):
  // the text rendered once into an image of its own, on a text box when the command
  // names a style; entered under "id" and added to the container.
  DynamicWidget* AddText(int textOffsetY);
  // A box of the style's three images ("textbox_" + style + "_left", "_middle",
  // "_right") with the text wrapped inside it, in g's font.
  static void DrawTextBox(Graphics* g, const std::u16string& style, int x, int y, int width,
                          int align, const std::u16string& text, int justification,
                          int textOffsetY);

  // Host hooks.
  virtual bool HandleCommand(const std::u16string& /*tag*/) { return false; }
  virtual void OnScriptFinished() {}
  virtual void OnEmptyScript() {}

  int mOwnId = 0;
  AnimationListener* mListener = nullptr;
  std::map<std::u16string, Widget*> mSprites;
  std::deque<LoopEntry> mLoopStack;
  int mPauseCount = 0;
  int mState = Idle;
  AnimationScript* mScript = nullptr;
  size_t mPosition = 0;
  WidgetContainer* mContainer = nullptr;
  int mRunningCount = 0;
  std::map<std::u16string, std::u16string> mParameters;

protected:
  // The per-update part after the host's own update.
  void UpdateScript();
  // A child started by "play" reported its end.
  void ChildEnded(int id);
  void ForgetSprite(Widget* widget);
  virtual bool IsAttached() const = 0;
  virtual void InvalidateHost() = 0;
  // The host's own handler of child ends, where it has one.
  virtual void HostAnimationEnded(int /*id*/) {}

private:
  class ChildListener : public AnimationListener {
  public:
    explicit ChildListener(AnimationRunner* runner) : mRunner(runner) {}
    void AnimationEnded(int id) override { mRunner->ChildEnded(id); }
    AnimationRunner* mRunner;
  };

  bool Ended() const { return !mScript || mPosition >= mScript->mCommands.size(); }
  // Runs the built-in command tag; true when it stops stepping.
  bool RunFlowCommand(const std::u16string& tag, bool& moved);
  void Load();
  void Play();
  bool InTree(Widget* widget) const;

  ChildListener mChildListener{this};
  std::set<int> mChildren; // ids of "play" children not yet ended
  bool mResumeHere = false; // stopped by the step budget, before the current command
};

template <typename T, typename A = void*, typename B = void*, typename C = void*>
class Animation : public T, public AnimationRunner {
public:
  explicit Animation(const std::u16string& name) : T() {
    mContainer = this;
    RunScript(name);
  }
  // For hosts constructed from three values (the play grid: mode, set, puzzle).
  Animation(const std::u16string& name, A a, B b, C c) : T(a, b, c) {
    mContainer = this;
    RunScript(name);
  }
  ~Animation() override = default;

  void RemoveWidget(Widget* widget) override {
    ForgetSprite(widget);
    T::RemoveWidget(widget);
  }
  void AddedToManager(WidgetManager* manager) override {
    T::AddedToManager(manager);
    Step(false);
  }
  void RemovedFromManager(WidgetManager* manager) override {
    if (mListener)
      mListener->AnimationEnded(mOwnId);
    T::RemovedFromManager(manager);
  }
  void Update() override {
    T::Update();
    UpdateScript();
  }

protected:
  bool IsAttached() const override { return this->mWidgetManager != nullptr; }
  void InvalidateHost() override { this->Invalidate(); }
  void HostAnimationEnded(int id) override {
    if constexpr (std::is_base_of_v<AnimationListener, T>)
      T::AnimationEnded(id);
    else
      (void)id;
  }
};

} // namespace Lumo
