#pragma once
// The game application on the fake host with its widget manager as an 800 x 600
// screen, a root game widget (which owns what is added to it) attached to it, and helpers that run whole updates (the update
// pass, one whole fractional pass and the deferred deletions) and make solid images.

#include <memory>
#include <string>

#include "ContentFixture.h"
#include "core/RandomGenerator.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Animation.h"
#include "game/content/AnimationStats.h"
#include "game/content/PassiveWidget.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/host/Host.h"
#include "rasteriser/TriangleFiller.h"
#include "sound/SoundManager.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinUser.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace LumoTest {

// Counts its deletions into a flag the test keeps.
class MortalWidget : public Lumo::Widget {
public:
  explicit MortalWidget(bool* deleted) : mDeleted(deleted) {}
  ~MortalWidget() override {
    if (mDeleted)
      *mDeleted = true;
  }
  bool* mDeleted;
};

// A listener that writes what it hears as "ended 3", "persisted 3", "signal 3 text".
struct ListenerLog : Lumo::AnimationListener {
  void AnimationEnded(int id) override { log.push_back("ended " + std::to_string(id)); }
  void AnimationPersisted(int id) override { log.push_back("persisted " + std::to_string(id)); }
  void AnimationSignal(int id, const std::u16string& message) override {
    log.push_back("signal " + std::to_string(id) + " " + Lumo::WStringToString(message));
  }
  std::vector<std::string> log;
};

// Hands out no instances but remembers every sound id asked for.
class SoundRequests : public Lumo::NullSoundManager {
public:
  Lumo::SoundInstance* GetSoundInstance(int id) override {
    requested.push_back(id);
    return nullptr;
  }
  std::vector<int> requested;
};

class SpriteTest : public ContentTest {
protected:
  void SetUp() override {
    ContentTest::SetUp();
    mPreviousHost = Lumo::SetHost(std::make_unique<Lumo::FakeHost>());
    Lumo::ResetWindowSystem();
    Lumo::SRand(1234);
    mApp = std::make_unique<Lumo::GameApp>();
    mSounds = new SoundRequests();
    mApp->mSoundManager = mSounds; // the application deletes it
    mManager = mApp->mWidgetManager;
    mManager->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    Lumo::InitTriangleFillers();
    mRoot = new Lumo::PassiveWidget(0, 0, nullptr, false);
    mRoot->Resize(0, 0, 800, 600);
    mManager->AddWidget(mRoot);
  }
  void TearDown() override {
    // The root owns what the test left in it: deleted with the deferred deletions.
    mManager->RemoveWidget(mRoot);
    delete mRoot;
    mApp->RunDeferredDeletes();
    // Images are registered with the application: they go before it does.
    mImages.clear();
    ResetGameTables();
    mApp.reset();
    Lumo::ResetWindowSystem();
    Lumo::SetHost(std::move(mPreviousHost));
    ContentTest::TearDown();
  }

  // n updates as the main loop runs them.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      mManager->UpdateFrame();
      mManager->UpdateFrameF(1.0f);
      mApp->RunDeferredDeletes();
    }
  }

  // An image of one colour, owned by the test.
  Lumo::MemoryImage* SolidImage(int w, int h, uint32_t argb) {
    auto image = std::make_unique<Lumo::MemoryImage>();
    image->Create(w, h);
    uint32_t* bits = image->GetBits();
    for (int i = 0; i < w * h; ++i)
      bits[i] = argb;
    image->BitsChanged();
    mImages.push_back(std::move(image));
    return mImages.back().get();
  }

  // A script in AnimationTable from (tag, attributes...) lists.
  void AddScript(const std::u16string& name,
                 const std::vector<std::vector<std::pair<std::u16string, std::u16string>>>& cmds) {
    Lumo::AnimationScript& script = Lumo::AnimationTable[name];
    script.mName = name;
    script.mCommands.clear();
    for (const auto& attributes : cmds) {
      Lumo::ScriptCommand command;
      for (const auto& [k, v] : attributes)
        command[k] = v;
      script.mCommands.push_back(command);
    }
  }

  std::unique_ptr<Lumo::Host> mPreviousHost;
  std::unique_ptr<Lumo::GameApp> mApp;
  SoundRequests* mSounds = nullptr;
  Lumo::WidgetManager* mManager = nullptr;
  Lumo::PassiveWidget* mRoot = nullptr;
  std::vector<std::unique_ptr<Lumo::MemoryImage>> mImages;
};

} // namespace LumoTest
