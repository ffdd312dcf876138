/*
 * Checks both music back-ends by what they render and by the fade state they report, on tones
 * generated at run time. A test writes a wave file, loads it under an id and starts it, then
 * either calls Update to move fades along or pulls frames with RenderAudio. Rendering consumes the
 * song, so successive measurements cover successive stretches of it. The library tests make the
 * library or one of its functions absent before constructing a back-end, then inspect the recorded
 * message boxes.
 */
#include <cmath>
#include <fstream>

#include "platform/dsound/AudioMixer.h"
#include "platform/win32/XdgFolders.h"
#include "sound/BassMusicInterface.h"
#include "sound/FModMusicInterface.h"
#include "SoundFixture.h"

using namespace Lumo;
using namespace SoundTest;

namespace {

// Stereo 16-bit PCM at 44100 Hz. At the default 441 Hz one period is exactly 100 frames, so even
// short renders span several periods.
std::string ToneWav(int frames, double hz = 441) {
  return Riff(Fmt(1, 2, 44100, 16) + Chunk("data", Sine16(frames, 2, hz, 44100)));
}

// Averages over the samples of both channels. Each call renders fresh frames, so it also moves
// playback on by that many; frames must be above 0, as the sum is divided by the sample count.
double Rms(int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  RenderAudio(pcm.data(), frames);
  double sum = 0;
  for (int16_t v : pcm)
    sum += double(v) * v;
  return std::sqrt(sum / pcm.size());
}

class BassTest : public SoundFixture {
protected:
  void SetUp() override {
    SoundFixture::SetUp();
    dir.Write("music/song.wav", ToneWav(44100));
  }
  // Returns how many Update calls it took for the song's volume and step to satisfy done, or -1 if
  // 2000 were not enough. The state is read after each update, so 1 is the lowest count.
  int UpdatesUntil(BassMusicInterface& music, int id, bool (*done)(double, double)) {
    for (int n = 1; n <= 2000; ++n) {
      music.Update();
      double v = 0, step = 0;
      music.GetSongState(id, v, step);
      if (done(v, step))
        return n;
    }
    return -1;
  }
};

TEST_F(BassTest, FadesAdvanceOncePerUpdate) {
  BassMusicInterface music(nullptr);
  ASSERT_TRUE(music.LoadMusic(0, "music/song.wav"));
  music.PlayMusic(0, 0, false);
  EXPECT_TRUE(music.IsPlaying(0));
  music.FadeOutAll(true, 0.004);
  // A song at volume 1.0 losing 0.004 per update needs 1 / 0.004 = 250 updates. One more is
  // allowed because repeated subtraction of doubles can leave a tiny remainder.
  int out = UpdatesUntil(music, 0, [](double v, double s) { return v == 0 && s == 0; });
  EXPECT_GE(out, 250);
  EXPECT_LE(out, 251);
  EXPECT_FALSE(music.IsPlaying(0)); // stopped when faded
  music.FadeIn(0, -1, 0.002, false);
  EXPECT_TRUE(music.IsPlaying(0));
  // Rising from 0 by 0.002 takes 1 / 0.002 = 500 updates, again with one spare for rounding.
  int in = UpdatesUntil(music, 0, [](double v, double s) { return v == 1.0 && s == 0; });
  EXPECT_GE(in, 500);
  EXPECT_LE(in, 501);
}

TEST_F(BassTest, FadeOutOfASilentSongAndFadeInTurnsAround) {
  BassMusicInterface music(nullptr);
  ASSERT_TRUE(music.LoadMusic(1, "music/song.wav"));
  double v = 0, step = 0;
  music.FadeOut(1, true, 0.01); // volume 0: only the stop flag changes
  music.GetSongState(1, v, step);
  EXPECT_EQ(step, 0.0);
  music.PlayMusic(1, 0, false);
  music.FadeOut(1, true, 0.01);
  // One step down puts the volume at 0.99 with the fade still running, so the FadeIn that follows
  // has a downward fade to reverse.
  music.Update();
  music.FadeIn(1, -1, 0.02, false); // turns the fade around
  music.GetSongState(1, v, step);
  EXPECT_DOUBLE_EQ(step, 0.02);
  // The max volume lowers a louder song at once and stops a fade-in.
  music.SetSongVolume(1, 1.0);
  music.SetSongMaxVolume(1, 0.5);
  music.GetSongState(1, v, step);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // 0.3 lies under the limit, so setting the limit again leaves the volume alone at first. Later
  // updates then raise it to 0.5; covering that 0.2 within 50 updates takes at least 0.004 per
  // update.
  music.SetSongVolume(1, 0.3);
  music.SetSongMaxVolume(1, 0.5);
  music.GetSongState(1, v, step);
  EXPECT_DOUBLE_EQ(v, 0.3);
  for (int i = 0; i < 50; ++i)
    music.Update();
  music.GetSongState(1, v, step);
  EXPECT_DOUBLE_EQ(v, 0.5);
}

TEST_F(BassTest, LoadingRules) {
  BassMusicInterface music(nullptr);
  dir.Write("music/other.WAV", ToneWav(100));
  dir.Write("music/noext", ToneWav(100));
  EXPECT_TRUE(music.LoadMusic(2, "music/other.WAV")); // upper-case stream extension
  EXPECT_FALSE(music.LoadMusic(3, "music/noext"));    // taken as a module: not one
  EXPECT_FALSE(music.LoadMusic(4, "music/missing.ogg"));
  EXPECT_TRUE(music.LoadMusic(2, "music/song.wav"));  // id taken: the first song stays
  music.PlayMusic(2, 0, true);
  // 200 frames run past the end of the 100-frame file, and looping is off. This also proves which
  // song holds id 2: the 44100-frame song.wav would still be playing.
  Rms(200); // the 100-frame song ends
  EXPECT_FALSE(music.IsPlaying(2));
  EXPECT_FALSE(music.IsPlaying(99));
  music.UnloadMusic(2);
  // Left unset on purpose: the id is gone, so just the return value is examined.
  double v, s;
  EXPECT_FALSE(music.GetSongState(2, v, s));
}

TEST_F(BassTest, PlayingStreamsMixAndResume) {
  BassMusicInterface music(nullptr);
  ASSERT_TRUE(music.LoadMusic(0, "music/song.wav"));
  music.SetVolume(1.0);
  music.PlayMusic(0, 0, false);
  double loud = Rms(4410);
  // A sine of amplitude 12000 has an RMS near 8485, so 5000 separates a playing tone from silence
  // with room to spare.
  EXPECT_GT(loud, 5000);
  music.SetVolume(0.5); // global stream volume
  EXPECT_NEAR(Rms(4410) / loud, 0.5, 0.02);
  music.SetVolume(1.0);
  music.PauseMusic(0);
  // Exactly 0, not merely quiet: a paused song must add nothing to the mix.
  EXPECT_EQ(Rms(441), 0);
  music.ResumeMusic(0);
  EXPECT_GT(Rms(441), 5000);
  music.StopAllMusic();
  EXPECT_EQ(Rms(441), 0);
}

TEST_F(BassTest, MissingLibraryOrFunctionsShowTheirBoxes) {
  struct Case {
    std::vector<std::string> missing; // "" = the whole library
    std::string text;
  } cases[] = {
      {{""}, "Can't find bass.dll."},
      {{"BASS_ChannelPlay"}, "BASS_ChannelPlay function not found in bass.dll"},
      {{"BASS_SetGlobalVolumes", "BASS_SetVolume"}, "Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll"},
  };
  // Cases share one fixture, so switches, boxes and exit codes are reset on each pass; otherwise
  // the single-box check would count earlier cases.
  for (const Case& c : cases) {
    ClearLibrarySwitches();
    fake->boxes.clear();
    exits.clear();
    RegisterLibrary(".\\bass.dll");
    for (const std::string& f : c.missing)
      f.empty() ? SetLibraryMissing(".\\bass.dll") : SetLibraryFunctionMissing(".\\bass.dll", f);
    {
      // The inner block destroys the back-end before the boxes are counted, so neither the failed
      // load nor the teardown may add a second one.
      BassMusicInterface music(nullptr);
      EXPECT_FALSE(music.LoadMusic(0, "music/song.wav")); // silent afterwards
    }
    ASSERT_EQ(fake->boxes.size(), 1u) << c.text;
    EXPECT_EQ(fake->boxes[0].text, c.text);
    EXPECT_EQ(fake->boxes[0].caption, "Error");
    EXPECT_EQ(fake->boxes[0].icon, HostBoxIcon::Error);
    // The exit request is recorded as a code instead of ending the test process: one request, with
    // code 0.
    EXPECT_EQ(exits, std::vector<int>{0});
  }
}

using FModTest = SoundFixture;

// Constructing and destroying the back-end is enough to produce the box; no song is loaded here.
TEST_F(FModTest, MissingLibraryOrFunctionShowTheirBoxes) {
  struct Case {
    std::string missing;
    std::string text;
  } cases[] = {{"", "Can't find fmod.dll."},
               {"_FSOUND_Init@12", "\"_FSOUND_Init@12\" function not found in fmod.dll"}};
  for (const Case& c : cases) {
    ClearLibrarySwitches();
    fake->boxes.clear();
    RegisterLibrary("fmod.dll");
    c.missing.empty() ? SetLibraryMissing("fmod.dll") : SetLibraryFunctionMissing("fmod.dll", c.missing);
    { FModMusicInterface music; }
    ASSERT_EQ(fake->boxes.size(), 1u);
    EXPECT_EQ(fake->boxes[0].text, c.text);
    EXPECT_EQ(fake->boxes[0].caption, "Error");
  }
}

TEST_F(FModTest, JoinedSongPlaysTheIntroOnceThenRepeatsTheLoop) {
  // Intro: 441 frames of a loud tone; loop: 441 frames of silence with one loud frame.
  std::string loop = Sine16(441, 2, 0, 44100);
  // Bytes 10 27 are 0x2710 = 10000 in little-endian order, written once per channel. The four
  // bytes replace one stereo frame, so the length of the loop stays 441 frames.
  loop.replace(0, 4, std::string("\x10\x27\x10\x27", 4)); // frame 0 = 10000
  auto cached = [](const std::string& name) { return FModMusicInterface::SampleCachePath(name); };
  std::filesystem::create_directories(std::filesystem::path(cached("intro")).parent_path());
  {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // back-end reads it.
    std::ofstream(cached("intro"), std::ios::binary) << ToneWav(441, 4410);
    std::ofstream(cached("loop"), std::ios::binary) << Riff(Fmt(1, 2, 44100, 16) + Chunk("data", loop));
  }
  FModMusicInterface music;
  // The folder part of the names differs from the one used to write the files, yet both lead to
  // the same cache entries, since the base name selects them.
  ASSERT_TRUE(music.LoadIntroLoopSample(5, "songs/intro", "songs/loop", true));
  music.SetVolume(1.0);
  music.PlayMusic(5, 0, true); // noLoop is not used by sample songs
  EXPECT_TRUE(music.IsPlaying(5));
  // Room for four stretches of 441 stereo frames: the intro and three passes of the loop.
  std::vector<int16_t> pcm(2 * 441 * 4);
  RenderAudio(pcm.data(), 441 * 4);
  // Counts frames in [from, to) whose left sample exceeds 1000 in magnitude; index 2 * i skips the
  // right channel.
  auto loudFrames = [&](int from, int to) {
    int n = 0;
    for (int i = from; i < to; ++i)
      n += std::abs(pcm[2 * static_cast<size_t>(i)]) > 1000;
    return n;
  };
  // At 4410 Hz a period is ten frames, and those near the zero crossings stay under the threshold,
  // so the count is well below 441 but far above the single loud frame of the loop.
  EXPECT_GT(loudFrames(0, 441), 200);          // the intro
  EXPECT_EQ(loudFrames(441, 882), 1);          // the loop part
  EXPECT_EQ(loudFrames(882, 1323), 1);         // the loop again, not the intro
  EXPECT_EQ(loudFrames(1323, 1764), 1);
  // Different formats refuse the join.
  std::ofstream(cached("mono"), std::ios::binary) << Riff(Fmt(1, 1, 44100, 16) + Chunk("data", loop));
  // The intro is stereo and this loop mono; the refused join must leave id 6 without a playing
  // song.
  EXPECT_FALSE(music.LoadIntroLoopSample(6, "intro", "mono", true));
  EXPECT_FALSE(music.IsPlaying(6));
  music.StopAllMusic();
  EXPECT_FALSE(music.IsPlaying(5));
}

TEST_F(FModTest, FadeOutOfASilentSampleSongStopsItAtTheNextUpdate) {
  auto path = FModMusicInterface::SampleCachePath("a/x");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << ToneWav(44100);
  FModMusicInterface music;
  ASSERT_TRUE(music.LoadSampleSong(1, "a/x", true));
  ASSERT_TRUE(music.LoadSampleSong(2, "b/x", false)); // same base name: the shared cache
  music.FadeIn(1, -1, 0.01, false);
  EXPECT_TRUE(music.IsPlaying(1));
  // Brings the volume to 0 while the song still plays, so the fade-out has no distance to cover
  // and the stop falls to the next Update.
  music.SetSongVolume(1, 0);
  music.FadeOut(1, true, 0.01);
  music.Update();
  EXPECT_FALSE(music.IsPlaying(1));
}

// Full volume from the back-end (100) plays a sample song at the file's own level.
TEST_F(FModTest, ASampleSongAtFullVolumePlaysAtTheFilesLevel) {
  auto path = FModMusicInterface::SampleCachePath("songs/tone");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << ToneWav(44100); // amplitude 12000
  SetWaveOutVolume(65535);
  FModMusicInterface music;
  ASSERT_TRUE(music.LoadSampleSong(1, "songs/tone", true));
  music.SetVolume(1.0);
  music.PlayMusic(1, 0, false);
  // The RMS of a sine is its amplitude over the square root of 2, about 8485 here. The margin of
  // 100 covers the last, incomplete period: 4410 frames are 44.1 periods.
  EXPECT_NEAR(Rms(4410), 12000 / std::sqrt(2.0), 100);
  music.SetVolume(0.5);
  EXPECT_NEAR(Rms(4410), 6000 / std::sqrt(2.0), 100);
  music.StopAllMusic();
}

} // namespace
