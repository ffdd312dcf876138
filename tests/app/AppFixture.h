/*
 * Gives each test an application it can start, feed and take down without touching the real
 * screen, registry or process. AppFixture installs a FakeHost and resets the global window,
 * registry and command line state both before and after a test. TestApp overrides the factory
 * methods, so that initializing it builds the scripted and recording parts, and keeps plain
 * pointers through which the test inspects them. A test calls Make, adjusts the application, then
 * calls Start. The display script and presentMs must be set before Start, because MakeDisplay
 * copies them into the new display.
 */
#pragma once
// An application on the fake host with a scripted display, recording sound and
// music, and ExitWithCode turned into an exception the test catches.

#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

// Thrown by the exit hook set in SetUp, so that code after an exit request does not run, just as
// in a process that really ended.
struct ExitCalled {
  int code;
};

// Init answers from a script (RESULT_OK when it runs out); presenting can take time.
class ScriptedDisplay : public Lumo::AppDisplay {
public:
  int Init(HWND window, bool windowed) override {
    // Recorded before the answer is chosen, so failed attempts count too: a script holding one
    // failure code gives that code, then RESULT_OK, and inits has two entries.
    inits.push_back(windowed);
    lastWindow = window;
    if (results.empty())
      return RESULT_OK;
    int r = results.front();
    results.pop_front();
    return r;
  }
  bool Redraw(Lumo::Rect*) override {
    ++presents;
    if (host && presentMs > 0) {
      // a present waits for the next refresh: whole milliseconds, averaging presentMs
      presentCarry += presentMs;
      // The clock takes whole milliseconds and the fraction is carried over: with presentMs 16.5
      // the first present adds 16 and keeps 0.5, the second adds 17 and keeps nothing.
      int whole = static_cast<int>(presentCarry);
      presentCarry -= whole;
      host->now += static_cast<uint32_t>(whole);
    }
    return presentResult;
  }
  std::string GetErrorText() override { return "scripted"; }
  int GetRefreshRate() override { return refresh; }
  // Integer division, so 60 gives 16; refresh must not be zero.
  int GetMillisecondsPerFrame() override { return 1000 / refresh; }
  int GetDrawWidth() override { return 800; }
  int GetDrawHeight() override { return 600; }
  void PresentPending() override { ++pendingPresents; }

  std::deque<int> results;
  std::vector<bool> inits;
  HWND lastWindow = nullptr;
  int presents = 0;
  int pendingPresents = 0;
  bool presentResult = true;
  double presentMs = 0, presentCarry = 0;
  int refresh = 60;
  Lumo::FakeHost* host = nullptr;
};

class RecordingSound : public Lumo::NullSoundManager {
public:
  void SetVolume(double v) override {
    // The base still receives the volume, so its own state stays in step with the record.
    NullSoundManager::SetVolume(v);
    applied.push_back(v);
  }
  std::vector<double> applied;
};

class RecordingMusic : public Lumo::MusicInterface {
public:
  void SetVolume(double v) override { applied.push_back(v); }
  void Update() override { ++updates; }
  std::vector<double> applied;
  int updates = 0;
};

class TestApp : public Lumo::LumoAppBase {
public:
  TestApp() {
    mProdName = "Pellam Orinth";
    mCompanyName = "Vorlin";
    mRegKey = "Vorlin\\Pellam Orinth";
    mWidth = 800;
    mHeight = 600;
  }
  Lumo::AppDisplay* MakeDisplay() override {
    // Each call builds a fresh display with its own copy of the script; the display member refers
    // to the latest one and TestApp does not delete it.
    auto* d = new ScriptedDisplay();
    d->results = script;
    d->host = host;
    d->presentMs = presentMs;
    display = d;
    return d;
  }
  Lumo::SoundManager* MakeSoundManager(HWND, bool) override { return sound = new RecordingSound(); }
  Lumo::MusicInterface* MakeMusicInterface(HWND) override { return music = new RecordingMusic(); }
  void OnInitStart() override { log.push_back("InitStart"); }
  void OnBeforeMainWindow() override { log.push_back("BeforeMainWindow"); }
  void OnBeforeDisplayInit() override { log.push_back("BeforeDisplayInit"); }
  void OnAfterDisplayInit() override { log.push_back("AfterDisplayInit"); }
  void OnInitEnd() override { log.push_back("InitEnd"); }
  void OnShutdownStart() override { log.push_back("ShutdownStart"); }
  void OnFocusLost() override { log.push_back("FocusLost"); }
  void OnFocusGained() override { log.push_back("FocusGained"); }

  std::deque<int> script;
  double presentMs = 0;
  Lumo::FakeHost* host = nullptr;
  ScriptedDisplay* display = nullptr;
  RecordingSound* sound = nullptr;
  RecordingMusic* music = nullptr;
  // The names of the hooks in the order they ran, so a test can compare the whole sequence.
  std::vector<std::string> log;
};

class AppFixture : public ::testing::Test {
protected:
  void SetUp() override {
    auto h = std::make_unique<Lumo::FakeHost>();
    // The plain pointer is taken before the move hands the fake host over; it is valid until
    // TearDown puts the previous host back.
    host = h.get();
    host->boxAnswerDefault = 0;
    previous = Lumo::SetHost(std::move(h));
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
    // The test program's own arguments are not the game's options.
    Lumo::SetCommandLineForTest("test_app");
    Lumo::LumoAppBase::SetExitHook([](int code) { throw ExitCalled{code}; });
  }
  void TearDown() override {
    // The application goes first, while the fake host it ran on is still installed.
    app.reset();
    Lumo::LumoAppBase::SetExitHook(nullptr);
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
    Lumo::SetHost(std::move(previous));
  }
  TestApp& Make() {
    // A second call destroys the earlier application, so references from earlier calls become
    // invalid. The host is set only after construction.
    app = std::make_unique<TestApp>();
    app->host = host;
    return *app;
  }
  // Initialize; the exit code when it ended the process, else -1.
  int Start(TestApp& a) {
    // Only ExitCalled is turned into a result; another exception passes through and fails the
    // test.
    try {
      a.Initialize();
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return -1;
  }
  // Goes straight to WindowProc, past the window message queue. What the application queues for
  // itself is handled by Drain.
  void Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { app->WindowProc(app->mHWnd, msg, wp, lp); }
  void Drain() {
    while (app->HandleQueuedMessage()) {
    }
  }

  Lumo::FakeHost* host = nullptr;
  std::unique_ptr<Lumo::Host> previous;
  std::unique_ptr<TestApp> app;
};
