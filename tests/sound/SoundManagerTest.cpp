/*
 * Drives the sound manager with generated tones and measures what comes out. LoadTone writes a WAV
 * into the fixture's folder and loads it under an id, and tests then take instances of that id.
 * Results are read from an instance's DirectSound buffer or from frames pulled by hand with
 * RenderAudio, so playback advances only as far as a test renders. Failure switches are
 * process-wide, so tests set them just around the call they concern or leave them to the fixture
 * to clear.
 */
#include <cmath>
#include <fstream>

#include "platform/dsound/AudioMixer.h"
#include "platform/dsound/DSound.h"
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "SoundFixture.h"

using namespace Lumo;
using namespace SoundTest;

namespace {

// Managers given this handle initialise, while those given nullptr stay silent.
HWND Window() { return reinterpret_cast<HWND>(uintptr_t{1}); }

class SoundManagerTest : public SoundFixture {
protected:
  // A loaded id from a 16-bit mono WAV of the given rate.
  int LoadTone(DSoundManager& m, const std::string& name, uint32_t rate = 44100, int frames = 4410) {
    // A 441 Hz tone has a period of exactly 100 frames at 44100 Hz and 50 at 22050 Hz.
    dir.Write(name + ".wav", Riff(Fmt(1, 1, rate, 16) + Chunk("data", Sine16(frames, 1, 441, rate))));
    int id = m.GetFreeSoundId();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // helper returns an int.
    EXPECT_TRUE(m.LoadSoundInto(id, name));
    return id;
  }
  static LONG Volume(SoundInstance* s) {
    // DirectSound volumes run from -10000 to 0, so a leftover 1 shows that GetVolume wrote
    // nothing.
    LONG v = 1;
    static_cast<DSoundInstance*>(s)->GetBuffer()->GetVolume(&v);
    return v;
  }
  static DWORD Frequency(SoundInstance* s) {
    DWORD f = 0;
    static_cast<DSoundInstance*>(s)->GetBuffer()->GetFrequency(&f);
    return f;
  }
};

TEST_F(SoundManagerTest, VolumeCurveInHundredthsOfADecibel) {
  // The curve is not plain 2000 * log10(v): half volume comes close to it (-605 against -602), but
  // a tenth gives -1682 instead of -2000. Somewhere between 0.05 and 0.04 it drops to full
  // silence, where negative values and NaN also end up.
  struct Case {
    double v;
    int mb;
  } cases[] = {{1.0, 0}, {0.85, -146}, {0.5, -605}, {0.25, -1138}, {0.1, -1682},
               {0.05, -1956}, {0.04, -10000}, {0.0, -10000}, {-3.0, -10000}, {NAN, -10000}};
  for (const Case& c : cases)
    EXPECT_EQ(DSoundManager::VolumeToDecibels(c.v), c.mb) << c.v;

  // Instance volume x base volume x manager volume reaches the buffer.
  DSoundManager m(Window(), false);
  ASSERT_TRUE(m.IsInitialized());
  int id = LoadTone(m, "tone");
  m.SetBaseVolume(id, 0.5);
  SoundInstance* s = m.GetSoundInstance(id);
  ASSERT_NE(s, nullptr);
  // Only the base volume differs from full here, so the product is 0.5 and the buffer gets the
  // curve's -605.
  EXPECT_EQ(Volume(s), -605);
  m.SetVolume(0.0); // the manager's volume silences every live instance
  EXPECT_EQ(Volume(s), -10000);
}

TEST_F(SoundManagerTest, PanAndVolumeLawInTheMixedOutput) {
  DSoundManager m(Window(), false);
  // One second of tone, so the 4410 frames rendered per case never reach its end.
  int id = LoadTone(m, "tone", 44100, 44100);
  auto rms = [](const std::vector<int16_t>& pcm, int channel) {
    double sum = 0;
    // The output is interleaved stereo: channel 0 picks the left samples and 1 the right, hence
    // the step of 2 and the division by half the size.
    for (size_t i = channel; i < pcm.size(); i += 2)
      sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / (pcm.size() / 2));
  };
  // Pan is in hundredths of a decibel and lowers only the far side: -2000 leaves the left alone
  // and scales the right by 10^(-2000/2000) = 0.1. A volume of 0.5 is -605, which scales both
  // sides by about 0.498.
  struct Case {
    double volume;
    int pan;
    double left, right; // gains relative to full volume and centre
  } cases[] = {{1.0, 0, 1.0, 1.0}, {1.0, -2000, 1.0, 0.1}, {1.0, 1000, std::pow(10.0, -0.5), 1.0},
               {0.5, 0, std::pow(10.0, -605 / 2000.0), std::pow(10.0, -605 / 2000.0)}};
  // The first case sets the reference level, so the full-volume, centred case must stay first.
  double full = 0;
  for (const Case& c : cases) {
    SoundInstance* s = m.GetSoundInstance(id);
    ASSERT_NE(s, nullptr);
    s->SetVolume(c.volume);
    s->SetPan(c.pan);
    ASSERT_TRUE(s->Play(false, false));
    std::vector<int16_t> pcm(2 * 4410);
    RenderAudio(pcm.data(), 4410);
    if (full == 0)
      full = rms(pcm, 0);
    EXPECT_NEAR(rms(pcm, 0) / full, c.left, 0.01) << c.pan;
    EXPECT_NEAR(rms(pcm, 1) / full, c.right, 0.01) << c.pan;
    // The next case's levels hold only if this tone no longer mixes in.
    s->Release();
  }
}

TEST_F(SoundManagerTest, PitchInSemitonesFromTheDuplicatesFrequency) {
  DSoundManager m(Window(), false);
  int id44 = LoadTone(m, "a44", 44100);
  int id22 = LoadTone(m, "a22", 22050);
  // Each semitone multiplies the rate by 2^(1/12), so 7 semitones turn 44100 into 66075. Results
  // are held between 100 and 100000 Hz: 24 semitones would give 176400, and -120 about 43. The
  // last case starts from the file's own 22050 Hz.
  struct Case {
    int id;
    double semitones;
    DWORD hz;
  } cases[] = {{id44, 0, 44100},  {id44, 1, 46722},   {id44, 7, 66075}, {id44, 12, 88200},
               {id44, 24, 100000}, {id44, -120, 100}, {id22, 12, 44100}};
  for (const Case& c : cases) {
    SoundInstance* s = m.GetSoundInstance(c.id);
    ASSERT_NE(s, nullptr);
    s->AdjustPitch(5); // does not accumulate
    s->AdjustPitch(c.semitones);
    EXPECT_EQ(Frequency(s), c.hz) << c.semitones;
    s->Release();
  }
  // Resampling: an octave up plays a 441 Hz tone as 882 Hz (zero crossings).
  SoundInstance* s = m.GetSoundInstance(id44);
  s->AdjustPitch(12);
  s->Play(false, false);
  std::vector<int16_t> pcm(2 * 2000);
  RenderAudio(pcm.data(), 2000);
  // A sine crosses zero twice per cycle, so 2000 frames at 882 Hz should show 80 crossings on the
  // left channel; at the unshifted pitch there would be about 40.
  int crossings = 0;
  for (size_t i = 2; i < pcm.size(); i += 2)
    crossings += (pcm[i - 2] < 0) != (pcm[i] < 0);
  EXPECT_NEAR(crossings, 2 * 882 * 2000 / 44100.0, 2);
}

TEST_F(SoundManagerTest, InstancesShareSamplesAndAreCappedAtThirtyTwo) {
  DSoundManager m(Window(), false);
  int id = LoadTone(m, "tone", 44100, 441);
  // Ids stop at 255, so 256 is the first one out of range.
  EXPECT_EQ(m.GetSoundInstance(256), nullptr);
  EXPECT_EQ(m.GetSoundInstance(id + 1), nullptr); // no buffer
  std::vector<SoundInstance*> live;
  for (int i = 0; i < 32; ++i) {
    live.push_back(m.GetSoundInstance(id));
    ASSERT_NE(live.back(), nullptr);
  }
  EXPECT_EQ(m.GetSoundInstance(id), nullptr);
  // A one-shot that has finished frees its slot within the same second.
  live[5]->Play(false, true);
  // 1000 frames run past the tone's 441, so the one-shot reaches its end without moving the fake
  // clock.
  std::vector<int16_t> pcm(2 * 1000);
  RenderAudio(pcm.data(), 1000);
  EXPECT_NE(m.GetSoundInstance(id), nullptr);
  // Releasing the id keeps the duplicates' shared samples alive.
  live[0]->Play(true, false);
  // The loop has to wrap within the next 1000 frames, so the mixer still reads the samples after
  // the id is gone.
  m.ReleaseSound(id);
  RenderAudio(pcm.data(), 1000);
  EXPECT_TRUE(live[0]->IsPlaying());
  m.ReleaseInstances();
}

TEST_F(SoundManagerTest, StopAllKeepsAutoReleaseAndPlayRestarts) {
  DSoundManager m(Window(), false);
  int id = LoadTone(m, "tone");
  SoundInstance* oneShot = m.GetSoundInstance(id);
  SoundInstance* loop = m.GetSoundInstance(id);
  oneShot->Play(false, true);
  loop->Play(true, false);
  // Stopping also ends the one-shot, and its auto-release request then marks it released; the loop
  // was played without one and remains the caller's.
  m.StopAllSounds();
  EXPECT_FALSE(loop->IsPlaying());
  EXPECT_TRUE(oneShot->IsReleased());
  EXPECT_FALSE(loop->IsReleased());

  auto* s = static_cast<DSoundInstance*>(m.GetSoundInstance(id));
  s->Play(false, false);
  std::vector<int16_t> pcm(2 * 1000);
  RenderAudio(pcm.data(), 1000);
  DWORD pos = 0;
  s->GetBuffer()->GetCurrentPosition(&pos, nullptr);
  EXPECT_GT(pos, 0u);
  // No frames are rendered between this Play and the position read, so 0 can only come from the
  // restart.
  s->Play(false, false);
  s->GetBuffer()->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 0u);
}

TEST_F(SoundManagerTest, SilentManagerAndIdRules) {
  // Without a window, loads report success but take no id, so 0 stays free. Callers still get a
  // non-null instance that refuses to play yet honours auto-release.
  DSoundManager silent(nullptr, false);
  EXPECT_FALSE(silent.IsInitialized());
  EXPECT_EQ(silent.GetFreeSoundId(), 0);
  EXPECT_TRUE(silent.LoadSoundInto(0, "nothing"));
  EXPECT_EQ(silent.GetFreeSoundId(), 0);
  SoundInstance* s = silent.GetSoundInstance(0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Play(false, true));
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(s->IsReleased());

  DSoundManager m(Window(), false);
  // 256 and -1 lie just outside the valid ids on either side.
  EXPECT_FALSE(m.LoadSoundInto(256, "x"));
  EXPECT_FALSE(m.LoadSoundInto(-1, "x"));
  EXPECT_FALSE(m.SetBaseVolume(256, 1));
  EXPECT_FALSE(m.SetBasePan(-1, 0));
  // A failed name keeps its id: LoadSound answers it without a new load.
  EXPECT_FALSE(m.LoadSoundInto(3, "missing"));
  EXPECT_EQ(m.LoadSound("missing"), 3);
  EXPECT_EQ(m.GetNumSounds(), 0); // the failed load left no buffer
  LoadTone(m, "tone");
  EXPECT_EQ(m.GetNumSounds(), 1);
  // This name has no file and was never tried before, so there is no id to answer with.
  EXPECT_EQ(m.LoadSound("tone2"), -1);
}

TEST_F(SoundManagerTest, FailedDuplicateShowsTheErrorNameAndExits) {
  DSoundManager m(Window(), false);
  int id = LoadTone(m, "tone");
  SetDSoundDuplicateFailure(DSERR_OUTOFMEMORY);
  SoundInstance* s = m.GetSoundInstance(id);
  // Reset before the assertions, because a failing ASSERT leaves the test at once and the switch
  // would leak into later ones.
  SetDSoundDuplicateFailure(DS_OK);
  ASSERT_EQ(fake->boxes.size(), 1u);
  EXPECT_EQ(fake->boxes[0].caption, "Hey");
  EXPECT_EQ(fake->boxes[0].text, "DSERR_OUTOFMEMORY");
  EXPECT_EQ(exits, std::vector<int>{0});
  // The hook only records the exit code, so the call goes on and must still return a usable,
  // silent instance.
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Play(false, false));

  SetDSoundDuplicateFailure(E_FAIL); // not a named code: the exit alone
  m.GetSoundInstance(id);
  SetDSoundDuplicateFailure(DS_OK);
  // The count is still the one box from the first failure, while the exits have grown to two.
  EXPECT_EQ(fake->boxes.size(), 1u);
  EXPECT_EQ(exits.size(), 2u);
}

TEST_F(SoundManagerTest, PriorityRefusedFallsBackWithoutPrimaryBuffer) {
  SetDSoundPriorityRefused(true);
  DSoundManager m(Window(), false);
  // The refusal matters only during construction; the second manager below shows the normal
  // outcome.
  SetDSoundPriorityRefused(false);
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.GetPrimaryBuffer(), nullptr);
  DSoundManager normal(Window(), false);
  EXPECT_NE(normal.GetPrimaryBuffer(), nullptr);
}

TEST_F(SoundManagerTest, MissingDirectSoundLeavesTheManagerSilent) {
  // The switch stays on for the whole test; the fixture calls ClearLibrarySwitches in TearDown.
  SetLibraryFunctionMissing("dsound.dll", "DirectSoundCreate");
  DSoundManager m(Window(), false);
  EXPECT_FALSE(m.IsInitialized());
  EXPECT_TRUE(m.LoadSoundInto(0, "whatever"));
}

TEST_F(SoundManagerTest, MasterVolumeIsTheWaveOutControl) {
  // The master volume works even on a manager without a window, as it bypasses the buffers.
  DSoundManager m(nullptr, false);
  m.SetMasterVolume(0.5);
  // 0.5 * 65535 is 32767.5 and the fraction is dropped, so reading it back gives slightly less
  // than 0.5.
  EXPECT_EQ(GetWaveOutVolume(), 32767u);
  EXPECT_NEAR(m.GetMasterVolume(), 32767 / 65535.0, 1e-12);
  m.SetMasterVolume(1.0);
  EXPECT_DOUBLE_EQ(m.GetMasterVolume(), 1.0);
}

} // namespace
