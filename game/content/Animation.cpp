#include "game/content/Animation.h"

#include <cmath>
#include <climits>

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/SpriteCommands.h"

namespace Lumo {

int gNextWidgetId = 0;

namespace {

AnimationServices* gServices = nullptr;

// Every live interpreter, so that a "load" that changes a shared script can move the
// positions of the others that run it.
std::set<AnimationRunner*>& LiveRunners() {
  // Never destroyed: listeners and interpreters may still go during exit.
  static auto* runners = new std::set<AnimationRunner*>();
  return *runners;
}

// Kept on the "load" commands that a load copied in: the scripts loaded on the way
// there, each followed by a separator. No attribute read from a file can have this
// name.
const std::u16string kLoadChain = u"\x01load-chain";
constexpr char16_t kChainSeparator = u'\x01';

const std::u16string kEmpty;

bool ChainHolds(const std::u16string& chain, const std::u16string& name, int& depth) {
  depth = 0;
  bool found = false;
  size_t start = 0;
  while (start < chain.size()) {
    size_t end = chain.find(kChainSeparator, start);
    if (end == std::u16string::npos)
      end = chain.size();
    if (chain.compare(start, end - start, name) == 0)
      found = true;
    ++depth;
    start = end + 1;
  }
  return found;
}

} // namespace

AnimationListener::~AnimationListener() {
  for (AnimationRunner* runner : LiveRunners())
    if (runner->mListener == this)
      runner->mListener = nullptr;
}

AnimationServices& GetAnimationServices() {
  return gServices ? *gServices : GetGameAnimationServices();
}

void SetAnimationServices(AnimationServices* services) { gServices = services; }

AnimationRunner::AnimationRunner() : mOwnId(gNextWidgetId++) { LiveRunners().insert(this); }

AnimationRunner::~AnimationRunner() { LiveRunners().erase(this); }

void AnimationRunner::RunScript(const std::u16string& name) {
  mScript = &FindAnimationScript(name);
  mPosition = 0;
  mPauseCount = 0;
  mState = Idle;
  if (mScript->mCommands.empty()) {
    OnEmptyScript();
    return;
  }
  if (IsAttached())
    Step(false);
}

bool AnimationRunner::Step(bool advance) {
  mResumeHere = false;
  if (advance) {
    // Nothing to advance from once the script has ended.
    if (Ended())
      return false;
    ++mPosition;
  }
  int budget = kStepBudget;
  for (;;) {
    if (Ended()) {
      mState = Idle;
      OnScriptFinished();
      return false;
    }
    if (--budget < 0) {
      // A loop that never waits: carry on from this command at the next update.
      mPauseCount = 1;
      mState = Paused;
      mResumeHere = true;
      return true;
    }
    const std::u16string tag = GetAttribute(u"tag");
    if (HandleCommand(tag))
      return true;
    bool moved = false;
    if (RunFlowCommand(tag, moved))
      return true;
    if (!moved && !Ended())
      ++mPosition;
  }
}

bool AnimationRunner::RunFlowCommand(const std::u16string& tag, bool& moved) {
  if (tag == u"wait") {
    mState = WaitMotion;
    return true;
  }
  if (tag == u"wait-for-animations") {
    mState = WaitAnimations;
    return true;
  }
  if (tag == u"pause") {
    int time = GetIntAttribute(u"time");
    if (time <= 0)
      return false;
    mPauseCount = time;
    mState = Paused;
    return true;
  }
  if (tag == u"persist") {
    mPauseCount = 0;
    mState = Paused;
    if (mListener)
      mListener->AnimationPersisted(mOwnId);
    return true;
  }
  if (tag == u"start-loop") {
    mLoopStack.push_back({mPosition, GetIntAttribute(u"count")});
    return false;
  }
  if (tag == u"end-loop") {
    if (mLoopStack.empty())
      return false; // no open loop: skipped
    LoopEntry& top = mLoopStack.back();
    if (top.mCount != 0 && --top.mCount == 0) {
      mLoopStack.pop_back();
      return false;
    }
    mPosition = top.mStart + 1;
    moved = true;
    return false;
  }
  if (tag == u"play") {
    Play();
    return false;
  }
  if (tag == u"load") {
    Load();
    moved = true;
    return false;
  }
  if (tag == u"signal") {
    if (mListener)
      mListener->AnimationSignal(mOwnId, GetAttribute(u"message"));
    return false;
  }
  GetAnimationServices().RunSpriteCommand(*this, tag);
  return false;
}

void AnimationRunner::Play() {
  // A child whose script plays again as soon as it is attached starts its own child
  // inside AddWidget; a script that plays itself must not recurse without end.
  static int nesting = 0;
  if (nesting >= kMaxPlayNesting)
    return;
  std::vector<std::pair<std::u16string, std::u16string>> parameters;
  for (const auto& [name, value] : mScript->mCommands[mPosition]) {
    if (name == u"tag" || name == u"animation" || name == u"x" || name == u"y" ||
        name == kLoadChain)
      continue;
    parameters.emplace_back(name, GetAttribute(name));
  }
  AnimationServices::Child child = GetAnimationServices().CreateAnimationWidget(
      GetAttribute(u"animation"), GetIntAttribute(u"x"), GetIntAttribute(u"y"), parameters,
      &mChildListener);
  if (!child.mWidget)
    return;
  // Counted before it is added: a child whose script is empty ends inside AddWidget.
  mChildren.insert(child.mId);
  ++mRunningCount;
  if (mContainer) {
    ++nesting;
    mContainer->AddWidget(child.mWidget);
    --nesting;
  }
}

void AnimationRunner::Load() {
  const size_t at = mPosition;
  std::vector<ScriptCommand>& commands = mScript->mCommands;
  const std::u16string name = GetAttribute(u"animation");
  std::u16string chain;
  auto marked = commands[at].find(kLoadChain);
  if (marked != commands[at].end())
    chain = marked->second;
  int depth = 0;
  bool onChain = ChainHolds(chain, name, depth);
  // Refused (and skipped, the script left as it is): a load of the running script, of
  // a script already being loaded on the way here, or one too deep or too long.
  AnimationScript* loaded = nullptr;
  if (name != mScript->mName && !onChain && depth < kMaxLoadDepth) {
    loaded = &FindAnimationScript(name);
    if (commands.size() - 1 + loaded->mCommands.size() > kMaxScriptLength)
      loaded = nullptr;
  }
  if (!loaded) {
    ++mPosition;
    return;
  }
  std::vector<ScriptCommand> copies = loaded->mCommands;
  const std::u16string innerChain = chain + name + kChainSeparator;
  for (ScriptCommand& command : copies) {
    auto tag = command.find(u"tag");
    if (tag != command.end() && tag->second == u"load")
      command[kLoadChain] = innerChain;
  }
  const size_t count = copies.size();
  commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(at));
  commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
  // Whoever stands behind the load moves with the commands; whoever stands on it
  // meets the first loaded command.
  auto shift = [&](size_t& index) {
    if (index > at)
      index = index + count - 1;
  };
  for (AnimationRunner* runner : LiveRunners()) {
    if (runner->mScript != mScript)
      continue;
    if (runner != this)
      shift(runner->mPosition);
    for (LoopEntry& entry : runner->mLoopStack)
      shift(entry.mStart);
  }
  mPosition = at;
}

const std::u16string& AnimationRunner::GetAttribute(const std::u16string& name) const {
  if (Ended())
    return kEmpty;
  const ScriptCommand& command = mScript->mCommands[mPosition];
  auto it = command.find(name);
  if (it == command.end())
    return kEmpty;
  auto parameter = mParameters.find(it->second);
  return parameter == mParameters.end() ? it->second : parameter->second;
}

int AnimationRunner::GetIntAttribute(const std::u16string& name) const {
  const std::u16string& value = GetAttribute(name);
  int result = 0;
  if (StringToInt(value, result))
    return result;
  // A decimal number (a parameter set from a double) reads as its whole part.
  double real = 0;
  if (!StringToDouble(value, real))
    return 0;
  if (!(real > INT_MIN && real < INT_MAX))
    return 0;
  return static_cast<int>(real);
}

double AnimationRunner::GetFloatAttribute(const std::u16string& name) const {
  double result = 0;
  if (!StringToDouble(GetAttribute(name), result))
    return 0;
  return static_cast<double>(static_cast<float>(result));
}

int AnimationRunner::GetIntAttributeOr(const std::u16string& name, int fallback) const {
  return GetAttribute(name).empty() ? fallback : GetIntAttribute(name);
}

double AnimationRunner::GetFloatAttributeOr(const std::u16string& name, double fallback) const {
  return GetAttribute(name).empty() ? fallback : GetFloatAttribute(name);
}

Image* AnimationRunner::GetImageAttribute(const std::u16string& name) const {
  auto it = ImageTable.find(GetAttribute(name));
  return it == ImageTable.end() ? nullptr : it->second;
}

void AnimationRunner::SetParameter(const std::u16string& name, const std::u16string& value) {
  mParameters[name] = value;
}

void AnimationRunner::SetParameter(const std::u16string& name, int value) {
  mParameters[name] = WStrFormat(u"%d", value);
}

void AnimationRunner::SetParameter(const std::u16string& name, double value) {
  mParameters[name] = WStrFormat(u"%f", value);
}

const ScriptCommand* AnimationRunner::GetCurrentCommand() const {
  return Ended() ? nullptr : &mScript->mCommands[mPosition];
}

bool AnimationRunner::InTree(Widget* widget) const {
  if (!widget || !mContainer)
    return false;
  // Pointers are only compared, never followed, until the widget is found.
  std::vector<const WidgetContainer*> pending{mContainer};
  while (!pending.empty()) {
    const WidgetContainer* node = pending.back();
    pending.pop_back();
    for (Widget* child : node->mWidgets) {
      if (child == widget)
        return true;
      pending.push_back(child);
    }
  }
  return false;
}

Widget* AnimationRunner::FindSprite(const std::u16string& id) const {
  auto it = mSprites.find(id);
  if (it == mSprites.end() || !InTree(it->second))
    return nullptr;
  return it->second;
}

void AnimationRunner::ForgetSprite(Widget* widget) {
  for (auto it = mSprites.begin(); it != mSprites.end(); ++it) {
    if (it->second == widget) {
      mSprites.erase(it);
      return;
    }
  }
}

void AnimationRunner::UpdateScript() {
  AnimationServices& services = GetAnimationServices();
  if (services.IsGamePaused())
    return;
  if (mState == Paused && mPauseCount != 0) {
    if (--mPauseCount == 0) {
      bool advance = !mResumeHere;
      mResumeHere = false;
      Step(advance);
    }
  } else if (mState == WaitMotion) {
    for (const auto& [id, sprite] : mSprites) {
      if (InTree(sprite) && services.IsSpriteMoving(sprite))
        return;
    }
    Step(true);
  } else if (mState == WaitAnimations && mRunningCount == 0) {
    Step(true);
  }
  InvalidateHost();
}

void AnimationRunner::ChildEnded(int id) {
  HostAnimationEnded(id);
  if (mChildren.erase(id) != 0)
    --mRunningCount;
}

} // namespace Lumo
