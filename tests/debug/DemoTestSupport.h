#pragma once
// An application on the fake host that records or plays back a demo, with a widget
// manager that logs every input call and every update by its update number.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "core/Buffer.h"
#include "core/RandomGenerator.h"
#include "core/debug/DemoRecorder.h"
#include "support/TestSupport.h"

class DemoSound : public Lumo::NullSoundManager {
public:
  void StopAllSounds() override { ++stops; }
  int stops = 0;
};

class DemoApp : public TestApp {
public:
  void ReadProcessCommandLine() override {
    mCmdLineParsed = true;
    mRecordingDemoBuffer = record;
    mPlayingDemoBuffer = play;
  }
  Lumo::SoundManager* MakeSoundManager(HWND, bool) override { return demoSound = new DemoSound(); }
  void OnLoadingCompleted() override { loadedAt.push_back(mUpdateCount); }
  bool DrawFrame() override {
    ++frames;
    return TestApp::DrawFrame();
  }
  Lumo::DemoRecorder& Demo() { return Lumo::DemoRecorder::Of(this); }
  std::vector<std::string> GetDemoDataFiles() override { return dataFiles; }

  bool record = false, play = false;
  std::vector<std::string> dataFiles;
  DemoSound* demoSound = nullptr;
  std::vector<int> loadedAt;
  int frames = 0;
};

// Logs what reaches the widgets as "update: call"; an update hook runs what the
// scripted run does inside its updates.
// The input calls return nothing or a bool, as the widget manager has them.
template <typename F> struct RetOf;
template <typename R, typename C, typename... A> struct RetOf<R (C::*)(A...)> {
  using type = R;
};
template <typename F> using Ret = typename RetOf<F>::type;

class LoggingWidgets : public Lumo::WidgetManager {
public:
  LoggingWidgets(Lumo::LumoAppBase* app) : WidgetManager(app), app(app) {}
  void Log(const std::string& s) { log.push_back(std::to_string(app->mUpdateCount) + ": " + s); }
  Ret<decltype(&WidgetManager::MouseMove)> MouseMove(int x, int y) override {
    Log("move " + std::to_string(x) + "," + std::to_string(y));
    return WidgetManager::MouseMove(x, y);
  }
  Ret<decltype(&WidgetManager::MouseDown)> MouseDown(int x, int y, int c) override {
    Log("down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c));
    return WidgetManager::MouseDown(x, y, c);
  }
  Ret<decltype(&WidgetManager::MouseUp)> MouseUp(int x, int y, int c) override {
    Log("up " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c));
    return WidgetManager::MouseUp(x, y, c);
  }
  Ret<decltype(&WidgetManager::MouseExit)> MouseExit() override {
    Log("exit");
    return WidgetManager::MouseExit();
  }
  void MouseWheel(int d) override { Log("wheel " + std::to_string(d)); }
  Ret<decltype(&WidgetManager::KeyDown)> KeyDown(int k) override {
    Log("keydown " + std::to_string(k));
    return WidgetManager::KeyDown(k);
  }
  Ret<decltype(&WidgetManager::KeyUp)> KeyUp(int k) override {
    Log("keyup " + std::to_string(k));
    return WidgetManager::KeyUp(k);
  }
  Ret<decltype(&WidgetManager::KeyChar)> KeyChar(char16_t c) override {
    Log("char " + std::to_string(static_cast<int>(c)));
    return WidgetManager::KeyChar(c);
  }
  void AppGotFocus() override { Log("gotfocus"); }
  void AppLostFocus() override { Log("lostfocus"); }
  bool UpdateFrame() override {
    if (onUpdate)
      onUpdate(app->mUpdateCount);
    return WidgetManager::UpdateFrame();
  }
  Lumo::LumoAppBase* app;
  std::vector<std::string> log;
  std::function<void(int)> onUpdate;
};

class DemoFixture : public AppFixture {
protected:
  DemoApp& MakeDemoApp(bool record, bool play) {
    auto a = std::make_unique<DemoApp>();
    a->host = host;
    a->record = record;
    a->play = play;
    a->mProductVersion = "v1.1";
    a->mDemoFileName = demoPath;
    a->dataFiles = dataFiles;
    demoApp = a.get();
    app = std::move(a);
    return *demoApp;
  }
  // Initialize, then the logging widget manager in place of the real one.
  LoggingWidgets* StartWithLogging(DemoApp& a) {
    EXPECT_EQ(Start(a), -1);
    delete a.mWidgetManager;
    auto* w = new LoggingWidgets(&a);
    a.mWidgetManager = w;
    w->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    return w;
  }
  // Loop steps until shutdown or the step budget runs out; before each step the
  // script may post messages for the current update.
  void RunLoop(const std::function<void(int)>& script = {}, int maxSteps = 200000) {
    for (int i = 0; i < maxSteps && !app->mShutdown; ++i) {
      if (script)
        script(app->mUpdateCount);
      app->RunLoopStep(nullptr);
    }
  }
  void RunUntilUpdate(int count, int maxSteps = 200000) {
    for (int i = 0; i < maxSteps && !app->mShutdown && app->mUpdateCount < count; ++i)
      app->RunLoopStep(nullptr);
  }
  // Records a run with no input that is closed at update `length`.
  void RecordIdleRun(int length) {
    DemoApp& a = MakeDemoApp(true, false);
    ASSERT_EQ(Start(a), -1);
    bool closed = false;
    RunLoop([&](int c) {
      // at the start of a loop step, so the close is handled at this very count
      if (c >= length && !closed && (a.mUpdateAppState == 0 || a.mUpdateAppState == 3)) {
        closed = true;
        Send(WM_CLOSE);
      }
    });
    ASSERT_TRUE(a.mShutdown);
    app.reset();
  }

  LumoTest::TempDir dir;
  std::string demoPath = (dir.Path() / "run.dmo").string();
  DemoApp* demoApp = nullptr;
  std::vector<std::string> dataFiles; // what the next apps carry in their demos
};
