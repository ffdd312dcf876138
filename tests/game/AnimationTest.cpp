// The script interpreter on a recording host: flow commands, waits counted in
// updates, parameters, listener reports, host commands, "load" splicing, bad scripts.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Common.h"
#include "game/content/Animation.h"
#include "game/content/AnimationStats.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

using Lumo::Animation;
using Lumo::AnimationRunner;
using Lumo::ScriptCommand;
using Lumo::Widget;

std::string Narrow(const std::u16string& text) { return Lumo::WStringToString(text); }

// The tag is written last, into a by-value copy, so it wins over a "tag" among the attributes and
// the caller's map stays as it was.
ScriptCommand Cmd(const std::u16string& tag, ScriptCommand attributes = {}) {
  attributes[u"tag"] = tag;
  return attributes;
}

// Replaces a script of the same name whole, which lets the table-driven tests reuse "s" for each
// case.
void Define(const std::u16string& name, std::vector<ScriptCommand> commands) {
  Lumo::AnimationTable[name] = Lumo::AnimationScript{name, std::move(commands)};
}

// An unknown name would be entered as an empty script by operator[], and a command without a tag
// would throw from at().
std::vector<std::u16string> Tags(const std::u16string& name) {
  std::vector<std::u16string> tags;
  for (const ScriptCommand& command : Lumo::AnimationTable[name].mCommands)
    tags.push_back(command.at(u"tag"));
  return tags;
}

// Keeps the reports in the order they arrive. A signal is stored as its bare message, so one
// without a message shows up as an empty string, while the other two carry the reporting id.
struct Recorder : Lumo::AnimationListener {
  std::vector<std::string> events;
  void AnimationEnded(int id) override { events.push_back("ended " + std::to_string(id)); }
  void AnimationPersisted(int id) override {
    events.push_back("persisted " + std::to_string(id));
  }
  void AnimationSignal(int, const std::u16string& message) override {
    events.push_back(Narrow(message));
  }
  // Compares whole strings: counting "a" does not pick up "after".
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events)
      n += e == event;
    return n;
  }
};

// A child started by "play": ends (reports to its listener) when it leaves the tree,
// at once when its script is "none".
struct PlayedChild : Widget {
  int id = 0;
  std::u16string script;
  std::vector<std::pair<std::u16string, std::u16string>> parameters;
  Lumo::AnimationListener* listener = nullptr;
  void RemovedFromManager(Lumo::WidgetManager* manager) override {
    // The listener is a plain pointer, not owned, so it has to outlive the child's stay in the
    // tree.
    if (listener)
      listener->AnimationEnded(id);
    Widget::RemovedFromManager(manager);
  }
};

// Services standing in for the game: "add" makes a plain sprite under "id"; the test
// says which sprites move.
struct TestServices : Lumo::AnimationServices {
  bool paused = false;
  std::set<Widget*> moving;
  // Owns the sprites and the played children alike. Nothing is erased during a test, so the raw
  // pointers in children, and those the tests take, stay valid until the fixture goes.
  std::vector<std::unique_ptr<Widget>> sprites;
  std::vector<PlayedChild*> children;

  bool IsGamePaused() override { return paused; }
  bool IsSpriteMoving(Widget* sprite) override { return moving.count(sprite) != 0; }
  AnimationServices::Child CreateAnimationWidget(
      const std::u16string& script, int x, int y,
      const std::vector<std::pair<std::u16string, std::u16string>>& parameters,
      Lumo::AnimationListener* listener) override {
    auto child = std::make_unique<PlayedChild>();
    // Drawn from the same counter as the interpreters' own ids, so a child's end report cannot be
    // mistaken for another widget's.
    child->id = Lumo::gNextWidgetId++;
    child->script = script;
    child->mX = x;
    child->mY = y;
    child->parameters = parameters;
    child->listener = listener;
    PlayedChild* raw = child.get();
    children.push_back(raw);
    sprites.push_back(std::move(child));
    return {raw, raw->id};
  }
  bool RunSpriteCommand(AnimationRunner& runner, const std::u16string& tag) override {
    if (tag != u"add")
      return false;
    sprites.push_back(std::make_unique<Widget>());
    Widget* sprite = sprites.back().get();
    sprite->mX = runner.GetIntAttribute(u"x");
    // A second "add" with the same id would redirect the entry to the new sprite; the older one
    // would stay in the container without an id.
    runner.mSprites[runner.GetAttribute(u"id")] = sprite;
    runner.mContainer->AddWidget(sprite);
    return true;
  }
};

// The host: a plain widget whose own command "host-wait" stops the script.
struct TestHost : Animation<Widget> {
  explicit TestHost(const std::u16string& name) : Animation<Widget>(name) {}
  std::vector<std::string> handled;
  int finished = 0;
  int empty = 0;
  // Notes the tag before deciding, so handled also lists commands the host declines, such as
  // "signal". For "host-wait" it is the Idle state that stops the script; returning true only says
  // that the command was dealt with.
  bool HandleCommand(const std::u16string& tag) override {
    handled.push_back(Narrow(tag));
    if (tag != u"host-wait")
      return false;
    mState = Lumo::Idle;
    return true;
  }
  void OnScriptFinished() override { ++finished; }
  void OnEmptyScript() override { ++empty; }
};

// Gives each test an empty AnimationTable and its own services, both reached through globals.
// Hosts are local to the tests and are detached by hand, since they are never put into the
// manager's own tree.
class AnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // saved starts empty, so the swap both empties the table and keeps the earlier scripts for
    // TearDown.
    saved.swap(Lumo::AnimationTable);
    Lumo::SetAnimationServices(&services);
  }
  void TearDown() override {
    // services is a member of the fixture; the global pointer must not survive it.
    Lumo::SetAnimationServices(nullptr);
    Lumo::AnimationTable.swap(saved);
  }
  // The manager pointer is set before the notification, so it is already there when AddedToManager
  // starts the script. Commands up to the first wait run inside this call.
  void Attach(TestHost& host) {
    host.mWidgetManager = &manager;
    host.AddedToManager(&manager);
  }
  void Detach(TestHost& host) {
    // The reverse order of Attach: the host still has its manager while it is told of the removal.
    host.RemovedFromManager(&manager);
    host.mWidgetManager = nullptr;
  }
  // Runs updates until the listener hears message; the update number, -1 if never.
  int UpdatesUntil(TestHost& host, Recorder& recorder, const std::string& message,
                   int limit = 20) {
    // Round 0 only looks at what was heard before the first update, so a result of 0 means the
    // message came during Attach. With the default limit, 20 updates are tried before giving up.
    for (int update = 0; update <= limit; ++update) {
      if (update > 0)
        host.Update();
      if (recorder.Count(message) > 0)
        return update;
    }
    return -1;
  }

  std::map<std::u16string, Lumo::AnimationScript> saved;
  TestServices services;
  Lumo::WidgetManager manager{nullptr};
};

TEST_F(AnimationTest, CommandsThatDoNotWaitRunOnAttachUntilPersist) {
  Define(u"s", {Cmd(u"signal", {{u"message", u"a"}}), Cmd(u"unknown-tag"),
                Cmd(u"signal", {{u"message", u"b"}}), Cmd(u"persist"),
                Cmd(u"signal", {{u"message", u"after"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  EXPECT_TRUE(recorder.events.empty()) << "nothing runs before the host is attached";
  Attach(host);
  std::string persisted = "persisted " + std::to_string(host.mOwnId);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"a", "b", persisted}));
  EXPECT_EQ(host.mState, Lumo::Paused);
  // A persist is a pause with no count left to run down, which is why the updates below do not end
  // it.
  EXPECT_EQ(host.mPauseCount, 0);
  for (int i = 0; i < 5; ++i)
    host.Update();
  EXPECT_EQ(recorder.Count("after"), 0);
  // The host may resume it.
  EXPECT_FALSE(host.Step(true));
  // Step(true) moves past the persist and runs on to the end of the script, where it returns
  // false.
  EXPECT_EQ(recorder.Count("after"), 1);
  EXPECT_EQ(host.finished, 1);
  EXPECT_EQ(host.mState, Lumo::Idle);
  Detach(host);
  // The host reports under its own id, the one a parent would use to tell its children apart.
  EXPECT_EQ(recorder.events.back(), "ended " + std::to_string(host.mOwnId));
}

TEST_F(AnimationTest, WaitsLastTheirNumberOfUpdates) {
  struct Case {
    const char* name;
    std::vector<ScriptCommand> waits;
    int update; // of the "done" signal; -1 never
  };
  // A pause of n lets the signal through in update n, and zero or less does not hold at all.
  // Pauses add up without a lost update: 2 then 3 gives 5. A wait costs one update even when
  // nothing moves, so wait then pause 1 gives 2.
  const std::vector<Case> cases = {
      {"pause 3", {Cmd(u"pause", {{u"time", u"3"}})}, 3},
      {"pause 0", {Cmd(u"pause", {{u"time", u"0"}})}, 0},
      {"pause -2", {Cmd(u"pause", {{u"time", u"-2"}})}, 0},
      {"pause without time", {Cmd(u"pause")}, 0},
      {"pause 2 then 3", {Cmd(u"pause", {{u"time", u"2"}}), Cmd(u"pause", {{u"time", u"3"}})}, 5},
      {"wait, nothing moves", {Cmd(u"wait")}, 1},
      {"wait-for-animations, none", {Cmd(u"wait-for-animations")}, 1},
      {"wait then pause 1", {Cmd(u"wait"), Cmd(u"pause", {{u"time", u"1"}})}, 2},
      {"persist", {Cmd(u"persist")}, -1},
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> script = c.waits;
    script.push_back(Cmd(u"signal", {{u"message", u"done"}}));
    // The script has to be in the table before the host is built, because the constructor already
    // looks it up.
    Define(u"s", script);
    Recorder recorder;
    TestHost host(u"s");
    host.mListener = &recorder;
    Attach(host);
    EXPECT_EQ(UpdatesUntil(host, recorder, "done"), c.update) << c.name;
    Detach(host);
  }
}

TEST_F(AnimationTest, LoopsRunTheirBodyCountTimes) {
  struct Case {
    const char* name;
    std::vector<ScriptCommand> script;
    int ticks;
  };
  const ScriptCommand tick = Cmd(u"signal", {{u"message", u"tick"}});
  // The inner start-loop is met again in each outer round and counts afresh, giving 2 x 3 = 6
  // ticks. An end-loop without a start neither repeats the tick before it nor stops the one after
  // it.
  const std::vector<Case> cases = {
      {"count 3", {Cmd(u"start-loop", {{u"count", u"3"}}), tick, Cmd(u"end-loop")}, 3},
      {"count 1", {Cmd(u"start-loop", {{u"count", u"1"}}), tick, Cmd(u"end-loop")}, 1},
      {"nested 2 x 3",
       {Cmd(u"start-loop", {{u"count", u"2"}}), Cmd(u"start-loop", {{u"count", u"3"}}), tick,
        Cmd(u"end-loop"), Cmd(u"end-loop")},
       6},
      {"unpaired end-loop is skipped", {tick, Cmd(u"end-loop"), tick}, 2},
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> script = c.script;
    script.push_back(Cmd(u"signal", {{u"message", u"done"}}));
    Define(u"s", script);
    Recorder recorder;
    TestHost host(u"s");
    host.mListener = &recorder;
    Attach(host);
    // No update is made here: whole loops without a wait finish inside Attach.
    EXPECT_EQ(recorder.Count("tick"), c.ticks) << c.name;
    EXPECT_EQ(recorder.Count("done"), 1) << c.name;
    // A finished loop must take its entry off the stack, or an enclosing end-loop would work on
    // the wrong one.
    EXPECT_TRUE(host.mLoopStack.empty()) << c.name;
    Detach(host);
  }
}

TEST_F(AnimationTest, EndlessLoopRepeatsAndNeverFreezes) {
  // With a wait in the body: one round per update, for as long as the script runs.
  Define(u"waits", {Cmd(u"start-loop"), Cmd(u"signal", {{u"message", u"tick"}}),
                    Cmd(u"pause", {{u"time", u"1"}}), Cmd(u"end-loop")});
  Recorder recorder;
  TestHost host(u"waits");
  host.mListener = &recorder;
  Attach(host);
  for (int i = 0; i < 10; ++i)
    host.Update();
  // One tick during Attach and one in each of the 10 updates: when the pause runs out, end-loop
  // jumps back, the signal fires and the next pause begins, all in the same update.
  EXPECT_EQ(recorder.Count("tick"), 11);
  Detach(host);

  // Without one: the attaching call returns, and the loop goes on at the next update.
  Define(u"spins", {Cmd(u"start-loop"), Cmd(u"signal", {{u"message", u"spin"}}),
                    Cmd(u"end-loop")});
  Recorder spins;
  TestHost spinner(u"spins");
  spinner.mListener = &spins;
  Attach(spinner);
  // How many rounds fit into one call is left open; the test asks only that some ran and that the
  // interpreter then gave way.
  int first = spins.Count("spin");
  EXPECT_GT(first, 0);
  // Paused rather than Idle is what lets the next update carry on with the loop.
  EXPECT_EQ(spinner.mState, Lumo::Paused);
  spinner.Update();
  EXPECT_GT(spins.Count("spin"), first);
  Detach(spinner);
}

TEST_F(AnimationTest, ParametersReplaceWholeAttributeValues) {
  Define(u"s", {Cmd(u"signal", {{u"message", u"greeting"}}),
                Cmd(u"signal", {{u"message", u"greeting-x"}}),
                Cmd(u"signal", {{u"message", u"count"}}),
                Cmd(u"signal", {{u"message", u"scale"}}), Cmd(u"my-tag"),
                Cmd(u"host-read", {{u"x", u"source-x"}, {u"y", u"height"}, {u"z", u"source-y"},
                                   {u"f", u"0.1"}, {u"empty", u""}, {u"bad", u"abc"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  host.SetParameter(u"greeting", u"hello");
  // Guards against chained replacement: "greeting" becomes "hello", which is itself a parameter
  // name but is not looked up again.
  host.SetParameter(u"hello", u"not again");
  host.SetParameter(u"count", 7);
  host.SetParameter(u"count", 8); // replaces
  // A double is kept as text with six decimals, hence "1.500000" in the expected events.
  host.SetParameter(u"scale", 1.5);
  host.SetParameter(u"source-x", 120);
  host.SetParameter(u"height", 300.0);
  host.SetParameter(u"my-tag", u"signal");
  Attach(host);
  // "greeting-x" merely begins with a parameter's name and so stays as written. The last, empty
  // entry is from "my-tag".
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"hello", "greeting-x", "8", "1.500000", ""}));
  // The tag is read like an attribute: "my-tag" ran as a signal (without a message).
  ASSERT_EQ(host.handled.size(), 6u);
  EXPECT_EQ(host.handled[4], "signal");

  // The readers, on the last command.
  host.mPosition = 5;
  // The script has run to its end, so the position is put back to index 5, "host-read", for the
  // readers to have a command to read. The value "source-x" is replaced by its parameter, 120.
  EXPECT_EQ(host.GetIntAttribute(u"x"), 120);
  EXPECT_EQ(host.GetIntAttribute(u"y"), 300) << "a parameter set from a double reads whole";
  EXPECT_EQ(host.GetIntAttribute(u"z"), 0) << "names no parameter: read as written";
  EXPECT_EQ(host.GetAttribute(u"z"), u"source-y");
  // The text is read in single precision and then widened, so the result equals 0.1f and not the
  // double 0.1.
  EXPECT_EQ(host.GetFloatAttribute(u"f"), static_cast<double>(0.1f));
  EXPECT_EQ(host.GetIntAttributeOr(u"missing", 5), 5);
  // An empty value counts as missing and gives the default, while "abc" is present but not a
  // number and gives 0.
  EXPECT_EQ(host.GetIntAttributeOr(u"empty", 5), 5);
  EXPECT_EQ(host.GetIntAttributeOr(u"bad", 5), 0);
  // The default comes back untouched, without the rounding to single precision that a value read
  // from text gets.
  EXPECT_EQ(host.GetFloatAttributeOr(u"missing", 0.1), 0.1);
  EXPECT_EQ(host.GetFloatAttributeOr(u"bad", 0.1), 0.0);
  EXPECT_EQ(host.GetImageAttribute(u"x"), nullptr);
  Detach(host);
}

TEST_F(AnimationTest, HostCommandStopsUntilTheHostResumes) {
  Define(u"s", {Cmd(u"signal", {{u"message", u"a"}}), Cmd(u"host-wait"),
                Cmd(u"signal", {{u"message", u"b"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  Attach(host);
  // The signal is offered to the host too, before the interpreter runs it; "b" is not reached.
  EXPECT_EQ(host.handled, (std::vector<std::string>{"signal", "host-wait"}));
  for (int i = 0; i < 3; ++i)
    host.Update();
  EXPECT_EQ(recorder.Count("b"), 0);
  // Detached and attached again: the same command is met again.
  Detach(host);
  Attach(host);
  // The position stayed on "host-wait", so attaching again adds just that one tag, making 3, and
  // does not repeat the first signal.
  EXPECT_EQ(host.handled.back(), "host-wait");
  EXPECT_EQ(host.handled.size(), 3u);
  // Without the true argument's step forward the script would meet "host-wait" once more; with it,
  // "b" runs and the end is reached.
  EXPECT_FALSE(host.Step(true));
  EXPECT_EQ(recorder.Count("b"), 1);
  EXPECT_EQ(host.finished, 1);
  // Past the end, a further Step (true) does nothing.
  EXPECT_FALSE(host.Step(true));
  EXPECT_EQ(host.finished, 1);
  // Attached once more past the end: the end is reported again.
  Detach(host);
  Attach(host);
  EXPECT_EQ(host.finished, 2);
  Detach(host);
}

TEST_F(AnimationTest, PlayStartsChildrenAndWaitsForThem) {
  Define(u"s", {Cmd(u"play", {{u"animation", u"child"}, {u"x", u"10"}, {u"y", u"20"},
                              {u"delay", u"wait-time"}, {u"frame", u"2"}}),
                Cmd(u"play", {{u"animation", u"none"}}), Cmd(u"wait-for-animations"),
                Cmd(u"signal", {{u"message", u"done"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  host.SetParameter(u"wait-time", 40);
  Attach(host);
  ASSERT_EQ(services.children.size(), 2u);
  PlayedChild* child = services.children[0];
  EXPECT_EQ(child->script, u"child");
  EXPECT_EQ(child->mX, 10);
  EXPECT_EQ(child->mY, 20);
  using Params = std::vector<std::pair<std::u16string, std::u16string>>;
  // The animation name and the position go to the child as arguments of their own; the other
  // attributes become its parameters. They are resolved against the host's parameters first, so
  // "wait-time" arrives as 40.
  EXPECT_EQ(child->parameters, (Params{{u"delay", u"40"}, {u"frame", u"2"}}));
  // The child named "none" counts as well, since this test's services make a widget for it like
  // for the other.
  EXPECT_EQ(host.mRunningCount, 2);
  // Played children are in the container but have no sprite id, so script commands cannot address
  // them.
  EXPECT_TRUE(host.mSprites.empty());
  EXPECT_TRUE(host.HasWidget(child));

  // Another animation's end does not count; each child's end counts once.
  child->listener->AnimationEnded(9999);
  // Removal from the container reaches RemovedFromManager, whose end report lowers the count from
  // 2 to 1. The foreign id 9999 above left it alone.
  host.RemoveWidget(services.children[1]);
  EXPECT_EQ(host.mRunningCount, 1);
  host.Update();
  EXPECT_EQ(recorder.Count("done"), 0);
  host.RemoveWidget(child);
  EXPECT_EQ(host.mRunningCount, 0);
  EXPECT_EQ(recorder.Count("done"), 0) << "resumed by the next update, not at once";
  host.Update();
  EXPECT_EQ(recorder.Count("done"), 1);
  Detach(host);
}

TEST_F(AnimationTest, WaitHoldsWhileASpriteMoves) {
  Define(u"s", {Cmd(u"add", {{u"id", u"ball"}, {u"x", u"5"}}), Cmd(u"add", {{u"id", u"gone"}}),
                Cmd(u"wait"), Cmd(u"signal", {{u"message", u"stopped"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  Attach(host);
  Widget* ball = host.FindSprite(u"ball");
  Widget* gone = host.FindSprite(u"gone");
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(gone, nullptr);
  // Both are reported as moving, and "gone" stays so to the end: the wait can finish only if
  // sprites outside the tree are not asked about.
  services.moving = {ball, gone};
  // A sprite that left the tree by another way keeps its entry but is passed over.
  host.WidgetContainer::RemoveWidget(gone);
  // The qualified call above bypasses the host's own RemoveWidget, which would have dropped the
  // id. The entry is therefore still there, yet the lookup must not hand out a widget that left
  // the tree.
  EXPECT_EQ(host.FindSprite(u"gone"), nullptr);
  host.Update();
  host.Update();
  EXPECT_EQ(recorder.Count("stopped"), 0);
  services.moving.erase(ball);
  host.Update();
  EXPECT_EQ(recorder.Count("stopped"), 1);

  // The sprite stays addressable by a later script; removing it forgets its id.
  Define(u"next", {Cmd(u"signal", {{u"message", u"next"}})});
  // On an attached host the new script starts within the call, without waiting for an update.
  host.RunScript(u"next");
  EXPECT_EQ(recorder.Count("next"), 1);
  EXPECT_EQ(host.FindSprite(u"ball"), ball);
  host.RemoveWidget(ball);
  // Checks the map itself, because FindSprite would return null for a stale entry as well.
  EXPECT_EQ(host.mSprites.count(u"ball"), 0u);
  Detach(host);
}

TEST_F(AnimationTest, NothingStepsWhileTheGameIsPaused) {
  Define(u"s", {Cmd(u"pause", {{u"time", u"2"}}), Cmd(u"signal", {{u"message", u"done"}})});
  Recorder recorder;
  TestHost host(u"s");
  host.mListener = &recorder;
  Attach(host);
  services.paused = true;
  for (int i = 0; i < 5; ++i)
    host.Update();
  // The five updates took nothing off the count, so the full 2 updates are still needed once the
  // game goes on.
  EXPECT_EQ(host.mPauseCount, 2);
  services.paused = false;
  EXPECT_EQ(UpdatesUntil(host, recorder, "done"), 2);
  Detach(host);
}

TEST_F(AnimationTest, LoadSplicesTheScriptInPlace) {
  Define(u"part", {Cmd(u"signal", {{u"message", u"p1"}}), Cmd(u"signal", {{u"message", u"p2"}}),
                   Cmd(u"signal", {{u"message", u"p3"}})});
  Define(u"main", {Cmd(u"signal", {{u"message", u"m1"}}), Cmd(u"load", {{u"animation", u"part"}}),
                   Cmd(u"signal", {{u"message", u"m3"}})});
  // A second interpreter of the same script, waiting behind the load, and a third
  // standing on it: both keep their commands.
  TestHost behind(u"main");
  // Positions are indexes into the shared script. The load at index 1 gives way to three commands,
  // which moves "m3" from 2 to 4, and this interpreter has to be moved along with it.
  behind.mPosition = 2;
  TestHost on(u"main");
  // Standing on the load itself, this one keeps index 1 and finds the first spliced command there.
  on.mPosition = 1;

  Recorder recorder;
  TestHost host(u"main");
  host.mListener = &recorder;
  Attach(host);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"m1", "p1", "p2", "p3", "m3"}));
  // Three commands less the load plus the three of "part" make five, and the change is in the
  // table, not in a private copy.
  EXPECT_EQ(Tags(u"main"), (std::vector<std::u16string>{u"signal", u"signal", u"signal",
                                                        u"signal", u"signal"}));
  EXPECT_EQ(Lumo::AnimationTable[u"main"].mCommands[4].at(u"message"), u"m3");
  // Neither host was attached or stepped; reading an attribute shows where its position points
  // after the splice.
  EXPECT_EQ(behind.GetAttribute(u"message"), u"m3");
  EXPECT_EQ(on.GetAttribute(u"message"), u"p1");

  // A second run meets no load any more.
  recorder.events.clear();
  // Cleared so that the count of 5 below covers the second run alone.
  host.handled.clear();
  host.RunScript(u"main");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"m1", "p1", "p2", "p3", "m3"}));
  EXPECT_EQ(host.handled.size(), 5u);
  Detach(host);
}

TEST_F(AnimationTest, RecursiveLoadsAreBoundedAndSkipped) {
  const ScriptCommand done = Cmd(u"signal", {{u"message", u"done"}});
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::vector<ScriptCommand>>> scripts;
    size_t maxLength; // of "a" afterwards
  };
  auto load = [](const char16_t* name) { return Cmd(u"load", {{u"animation", name}}); };
  auto tick = Cmd(u"signal", {{u"message", u"tick"}});
  // The lengths follow from splicing until a script would load itself again. In the third case "a"
  // grows from {load b, done} to {tick, load c, done} and then to {tick, tick, load b, done}, four
  // commands, and the last load is skipped. A load of a missing script leaves only "done".
  const std::vector<Case> cases = {
      {"itself", {{u"a", {tick, load(u"a"), done}}}, 3},
      {"a -> b -> a", {{u"a", {load(u"b"), done}}, {u"b", {tick, load(u"a")}}}, 3},
      {"b -> c -> b inside a",
       {{u"a", {load(u"b"), done}}, {u"b", {tick, load(u"c")}}, {u"c", {tick, load(u"b")}}},
       4},
      {"missing script", {{u"a", {load(u"nowhere"), done}}}, 1},
  };
  for (const Case& c : cases) {
    // Splicing changes the table, so leftovers of the previous case would alter the next one.
    Lumo::AnimationTable.clear();
    for (const auto& [name, commands] : c.scripts)
      Define(name, commands);
    Recorder recorder;
    TestHost host(u"a");
    host.mListener = &recorder;
    Attach(host);
    EXPECT_EQ(recorder.Count("done"), 1) << c.name;
    EXPECT_LE(Lumo::AnimationTable[u"a"].mCommands.size(), c.maxLength) << c.name;
    Detach(host);
  }

  // A long chain of distinct scripts stops at the depth bound.
  Lumo::AnimationTable.clear();
  // Builds s0 to s39, each a tick and a load of the next; s40 ends the chain with a lone tick.
  for (int i = 0; i < 40; ++i) {
    std::u16string next = u"s" + Lumo::StringToWString(std::to_string(i + 1));
    Define(u"s" + Lumo::StringToWString(std::to_string(i)), {tick, load(next.c_str())});
  }
  Define(u"s40", {tick});
  Define(u"a", {load(u"s0"), done});
  Recorder recorder;
  TestHost host(u"a");
  host.mListener = &recorder;
  Attach(host);
  EXPECT_EQ(recorder.Count("done"), 1);
  // Each level adds one tick, so the ticks count the levels loaded. Followed to its end, the chain
  // would give 41.
  EXPECT_EQ(recorder.Count("tick"), AnimationRunner::kMaxLoadDepth);
  Detach(host);
}

TEST_F(AnimationTest, MissingScriptRunsEmpty) {
  TestHost host(u"no such script");
  // Called from the constructor: the derived host is not built yet.
  EXPECT_EQ(host.empty, 0);
  // The constructor's call ended in the base version of OnEmptyScript, as virtual calls do before
  // the derived part exists. Running the script again now reaches the counter.
  host.RunScript(u"no such script");
  EXPECT_EQ(host.empty, 1);
  // Running an empty script while detached does not report its end; that comes with Attach.
  EXPECT_EQ(host.finished, 0);
  Attach(host);
  EXPECT_EQ(host.finished, 1);
  EXPECT_EQ(host.mState, Lumo::Idle);
  Detach(host);
}

TEST_F(AnimationTest, EveryInterpreterTakesTheNextId) {
  Define(u"s", {});
  // Read first because the counter is global and keeps the value earlier tests left. Of the two
  // hosts, a is declared first and so takes the lower id.
  int next = Lumo::gNextWidgetId;
  TestHost a(u"s"), b(u"s");
  EXPECT_EQ(a.mOwnId, next);
  EXPECT_EQ(b.mOwnId, next + 1);
  EXPECT_EQ(Lumo::gNextWidgetId, next + 2);
}

} // namespace

namespace {

// "play" that makes real interpreters, for scripts that play themselves.
struct NestingServices : Lumo::AnimationServices {
  // Holds the hosts by pointer, so the addresses given out stay good when the vector grows during
  // nested plays.
  std::vector<std::unique_ptr<TestHost>> made;
  AnimationServices::Child CreateAnimationWidget(
      const std::u16string& script, int, int,
      const std::vector<std::pair<std::u16string, std::u16string>>&,
      Lumo::AnimationListener* listener) override {
    // The new host looks up its script here but runs it only once attached, so this push is
    // complete before a deeper play asks for the next host.
    made.push_back(std::make_unique<TestHost>(script));
    made.back()->mListener = listener;
    return {made.back().get(), made.back()->mOwnId};
  }
};

TEST_F(AnimationTest, ScriptThatPlaysItselfIsBounded) {
  Define(u"self", {Cmd(u"play", {{u"animation", u"self"}}),
                   Cmd(u"signal", {{u"message", u"done"}})});
  NestingServices nesting;
  // Replaces the fixture's services for this test; their children are inert widgets and would not
  // nest.
  Lumo::SetAnimationServices(&nesting);
  Recorder recorder;
  {
    TestHost host(u"self");
    host.mListener = &recorder;
    Attach(host);
    // The recorder listens to the outermost host, so one "done" shows that this host got past its
    // own play after the nesting stopped.
    EXPECT_EQ(recorder.Count("done"), 1);
    EXPECT_EQ(nesting.made.size(), static_cast<size_t>(AnimationRunner::kMaxPlayNesting));
    Detach(host);
    while (!nesting.made.empty())
      nesting.made.pop_back(); // the deepest first
  }
  // nesting is local and about to go, so the global is pointed back at the fixture's services.
  Lumo::SetAnimationServices(&services);
}

} // namespace
