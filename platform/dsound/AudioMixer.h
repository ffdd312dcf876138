#pragma once
// The one software mixer every sound of the process plays through: sound buffers and
// the music libraries' channels add their samples into a float stereo block at the
// output rate; the result, scaled by the wave-out volume, goes to the SDL audio
// device when one is open. Render() mixes by hand (tests, and no device).

#include <cstdint>
#include <mutex>

namespace Lumo {

constexpr int kMixRate = 44100;

// A voice of the mixer. Mix runs under the mixer lock, adds frames x 2 floats
// (left, right; full scale 1.0) into out and answers whether it is still active;
// an inactive voice is dropped from the mixer.
class AudioVoice {
public:
  virtual ~AudioVoice() = default;
  virtual bool Mix(float* out, int frames) = 0;
};

// The mixer's lock: held while voices mix; voices take it to change their state.
std::recursive_mutex& AudioMixerLock();
// Adds a voice (once; adding it again does nothing) and removes it. A voice removes
// itself before it is destroyed.
void AddAudioVoice(AudioVoice* voice);
void RemoveAudioVoice(AudioVoice* voice);
bool IsAudioVoiceActive(AudioVoice* voice);

// Mixes frames of 16-bit stereo into out.
void RenderAudio(int16_t* out, int frames);

// The SDL audio device, opened by the first user (when SDL's audio is up) and closed
// by the last. Without a device the voices advance only through RenderAudio.
void AcquireAudioDevice();
void ReleaseAudioDevice();
bool AudioDeviceOpen();

// The emulated wave-out volume control of the system mixer (0..65535), the last gain
// on all output.
uint32_t GetWaveOutVolume();
void SetWaveOutVolume(uint32_t value);

} // namespace Lumo
