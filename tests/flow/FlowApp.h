#pragma once
// The game on the data the build generated, with its main loop replaced by a test's
// walk, which steps it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "GameDir.h"
#include "core/app/LumoAppBase.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/GameApp.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"

namespace LumoTest {

// Thrown by the exit hook the flow tests install.
struct ExitCalled {
  int code;
};

// The tutorial's next stroke: the first hidden cell it asks for, and the line of like
// cells from it along a row or a column, whichever is longer. False when it asks for
// none just now.
struct TutorialStroke {
  int x = -1, y = -1, toX = -1, toY = -1, bits = 0;
};
inline bool NextTutorialStroke(const Lumo::TutorialGrid& t, int size, TutorialStroke& s) {
  s = TutorialStroke{};
  for (int x = 0; x < size && s.x < 0; ++x)
    for (int y = 0; y < size && s.x < 0; ++y)
      if (t.mTutorialCells[size_t(x)][size_t(y)].mPermitted != 0 && !t.IsRevealed(x, y))
        s.x = x, s.y = y;
  if (s.x < 0)
    return false;
  s.bits = t.mTutorialCells[size_t(s.x)][size_t(s.y)].mPermitted;
  auto asked = [&](int x, int y) {
    return x < size && y < size && t.mTutorialCells[size_t(x)][size_t(y)].mPermitted == s.bits &&
           !t.IsRevealed(x, y);
  };
  s.toX = s.x;
  s.toY = s.y;
  while (asked(s.x, s.toY + 1))
    ++s.toY;
  while (asked(s.toX + 1, s.y))
    ++s.toX;
  if (s.toX - s.x > s.toY - s.y)
    s.toY = s.y;
  else
    s.toX = s.x;
  return true;
}


class FlowApp : public Lumo::GameApp {
public:
  void RunMainLoop() override {
    if (mWalk)
      mWalk();
  }
  void OnInitEnd() override {
    GameApp::OnInitEnd();
    if (mInitEnd)
      mInitEnd();
  }
  // Initialize with the exit hook throwing ExitCalled: what went wrong, or empty when
  // the game started with its first resources.
  std::string Start() {
    try {
      Initialize();
    } catch (const ExitCalled& e) {
      return "the program ended while starting, code " + std::to_string(e.code);
    }
    return mShutdownRequested.load() ? "the start-up resources did not load" : "";
  }
  std::function<void()> mWalk;
  std::function<void()> mInitEnd; // at the end of the framework's part of the start
};

// A test of the whole game on a host: the game's folder as its working folder
// ("-changedir"), the exit hook throwing ExitCalled, the window system, the settings
// and the library switches afresh, and all of it put back afterwards.
class GameWalkTest : public ::testing::Test {
protected:
  void UseHost(std::unique_ptr<Lumo::Host> host) {
    mPreviousHost = Lumo::SetHost(std::move(host)); // null while none was made yet
    mHostSet = true;
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
    mCommandLine = "PellamOrinth -changedir=\"" + GameDir().string() + "\"";
    Lumo::SetCommandLineForTest(mCommandLine.c_str());
    Lumo::LumoAppBase::SetExitHook([](int code) { throw ExitCalled{code}; });
    mOldDir = std::filesystem::current_path();
  }
  void TearDown() override {
    if (!mHostSet)
      return;
    delete mApp;
    mApp = nullptr;
    std::filesystem::current_path(mOldDir);
    Lumo::LumoAppBase::SetExitHook(nullptr);
    Lumo::ResetWindowSystem();
    Lumo::RegistryReload();
    Lumo::ClearLibrarySwitches();
    Lumo::SetHost(std::move(mPreviousHost));
  }

  Lumo::WidgetManager* Manager() { return mApp->mWidgetManager; }

  // Runs update steps until the condition holds; false when it never did.
  bool RunUntil(const std::function<bool()>& done, int limit = 6000) {
    for (int i = 0; i < limit; ++i) {
      if (done())
        return true;
      if (mApp->mShutdown)
        return done();
      mApp->RunLoopIteration();
    }
    return done();
  }
  void Run(int updates) {
    for (int i = 0; i < updates && !mApp->mShutdown; ++i)
      mApp->RunLoopIteration();
  }

  template <typename T>
  T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }
  template <typename T>
  T* WaitForTop(int limit = 6000) {
    RunUntil([&] { return Top<T>() != nullptr; }, limit);
    return Top<T>();
  }

  FlowApp* mApp = nullptr;
  std::unique_ptr<Lumo::Host> mPreviousHost;
  bool mHostSet = false;
  std::filesystem::path mOldDir;
  std::string mCommandLine;
};

} // namespace LumoTest
