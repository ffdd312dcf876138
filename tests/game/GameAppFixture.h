#pragma once
// The game's application object on the fake host, with a sound manager that hands
// out recording instances, over the content fixture's empty tables.

#include <memory>
#include <vector>

#include "ContentFixture.h"
#include "game/screens/GameApp.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinUser.h"
#include "sound/SoundManager.h"

namespace LumoTest {

// Remembers how it was played and whether it was released.
class RecordingInstance : public Lumo::SoundInstance {
public:
  explicit RecordingInstance(int id) : soundId(id) {}
  void Release() override {
    ++releases;
    playing = false;
  }
  void SetBaseVolume(double) override {}
  void SetBasePan(int) override {}
  void AdjustPitch(double) override {}
  void SetVolume(double) override {}
  void SetPan(int) override {}
  bool Play(bool loop, bool autoRelease) override {
    ++plays;
    looping = loop;
    autoReleased = autoRelease;
    playing = true;
    return true;
  }
  void Stop() override { playing = false; }
  bool IsPlaying() override { return playing; }
  bool IsReleased() override { return releases > 0; }
  double GetVolume() override { return 1.0; }

  int soundId;
  int plays = 0;
  int releases = 0;
  bool looping = false;
  bool autoReleased = false;
  bool playing = false;
};

// Gives an instance for every loaded id; keeps each one it made.
class InstanceSoundManager : public RecordingSoundManager {
public:
  Lumo::SoundInstance* GetSoundInstance(int id) override {
    if (id < 0 || id >= MAX_SOURCE_SOUNDS || NameOf(id).empty())
      return nullptr;
    instances.push_back(std::make_unique<RecordingInstance>(id));
    return instances.back().get();
  }
  // The plays of one id, one-shot or looping.
  int PlaysOf(int id) const {
    int n = 0;
    for (const auto& i : instances)
      n += i->soundId == id ? i->plays : 0;
    return n;
  }
  std::vector<std::unique_ptr<RecordingInstance>> instances;
};

class GameAppTest : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    mPreviousHost = Lumo::SetHost(std::make_unique<Lumo::FakeHost>());
    Lumo::ResetWindowSystem();
    mApp = std::make_unique<Lumo::GameApp>();
    mSounds = new InstanceSoundManager();
    mApp->mSoundManager = mSounds; // the application deletes it
  }
  void TearDown() override {
    // The images the test made belong to the application: free them first.
    ResetGameTables();
    mApp.reset();
    Lumo::ResetWindowSystem();
    Lumo::SetHost(std::move(mPreviousHost));
    ContentTest::TearDown();
  }

  std::unique_ptr<Lumo::Host> mPreviousHost;
  std::unique_ptr<Lumo::GameApp> mApp;
  InstanceSoundManager* mSounds = nullptr;
};

} // namespace LumoTest
