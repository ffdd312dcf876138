// SDL's audio comes up but no device opens (no sound card): the mixer moves to SDL's
// silent driver and still runs in real time, so one-shot sounds end, their
// auto-release instances are freed and new instances are always to be had.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/SoundFixture.h"
#include "platform/dsound/AudioMixer.h"
#include "sound/DSoundManager.h"

namespace {

using namespace SoundTest;

class AudioFallback : public SoundFixture {
protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // The disk driver initialises, then fails to open its output in a missing folder.
    const char* was = std::getenv("SDL_AUDIODRIVER");
    mOldDriver = was ? was : "";
    mHadDriver = was != nullptr;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.Path() / "missing" / "out.raw").c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      GTEST_SKIP() << "no SDL audio: " << SDL_GetError();
    mAudio = true;
  }
  void TearDown() override {
    if (mAudio)
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (mHadDriver)
      setenv("SDL_AUDIODRIVER", mOldDriver.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    SoundFixture::TearDown();
  }

  // Waits in real time until done holds; false after the limit.
  template <typename F> static bool WaitFor(F done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  bool mAudio = false;
  bool mHadDriver = false;
  std::string mOldDriver;
};

TEST_F(AudioFallback, ADeviceThatWillNotOpenLeavesTheMixerRunningOnTheSilentDriver) {
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
  Lumo::AcquireAudioDevice();
  EXPECT_TRUE(Lumo::AudioDeviceOpen());
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

  // A voice of a tenth of a second ends by itself, without anyone rendering by hand.
  struct Voice : Lumo::AudioVoice {
    bool Mix(float*, int frames) override {
      left -= frames;
      return left > 0;
    }
    int left = Lumo::kMixRate / 10;
  } voice;
  Lumo::AddAudioVoice(&voice);
  EXPECT_TRUE(WaitFor([&] { return !Lumo::IsAudioVoiceActive(&voice); }, 3000));
  Lumo::RemoveAudioVoice(&voice);
  Lumo::ReleaseAudioDevice();
}

TEST_F(AudioFallback, OneShotSoundsEndAndTheirInstancesAreFreedForNewOnes) {
  dir.Write("blip.wav", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", Sine16(1100, 1, 440, 22050))));
  Lumo::DSoundManager m(reinterpret_cast<HWND>(uintptr_t{1}), false);
  ASSERT_TRUE(m.IsInitialized());
  ASSERT_TRUE(m.LoadSoundInto(0, "blip"));
  // Twice as many sounds as there are channels, in two rounds.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<Lumo::SoundInstance*> playing;
    for (int i = 0; i < Lumo::SoundManager::MAX_CHANNELS; ++i) {
      Lumo::SoundInstance* s = m.GetSoundInstance(0);
      ASSERT_NE(s, nullptr) << "no instance for sound " << i;
      ASSERT_TRUE(s->Play(false, true));
      playing.push_back(s);
    }
    EXPECT_TRUE(WaitFor(
        [&] {
          for (Lumo::SoundInstance* s : playing)
            if (s->IsPlaying())
              return false;
          return true;
        },
        3000))
        << "the one-shot sounds never ended";
    fake->now += 1500; // the manager frees finished instances once a second
  }
}

} // namespace
