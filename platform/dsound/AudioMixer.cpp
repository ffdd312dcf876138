/*
 * Sums the active voices into a float block and turns it into 16-bit stereo, on SDL's callback
 * thread or in a direct RenderAudio call. One process-wide state keeps the voices, the device and
 * its user count under a recursive lock, while the volume is atomic and read without it. The winmm
 * functions at the end show that volume as one line with one control. Their caller takes the
 * handle from mixerOpen, the line id from mixerGetLineInfoA and the control id from
 * mixerGetLineControlsA, then reads or sets the value.
 */
#include "platform/dsound/AudioMixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/dsound/WaveMixer.h"
#include "platform/win32/WinBase.h"

namespace Lumo {
namespace {

struct MixerState {
  // Recursive because RenderAudio holds it while calling Mix, and a voice may call back into the
  // functions here on the same thread.
  std::recursive_mutex lock;
  // Not owned: nothing here deletes a voice, so one must be taken out before it dies.
  std::vector<AudioVoice*> voices;
  std::vector<float> scratch;
  std::atomic<uint32_t> waveOutVolume{65535};
  // Acquires not yet released; the device closes when this falls to 0.
  int deviceUsers = 0;
  SDL_AudioDeviceID device = 0;
};

MixerState& M() {
  // Never deleted, so the audio thread and voices destroyed during static destruction still find a
  // valid lock and list.
  static MixerState* s = new MixerState; // lives to the end of the process
  return *s;
}

void SDLCALL DeviceCallback(void*, Uint8* stream, int len) {
  // A frame is two 16-bit samples, 4 bytes, so 4096 bytes are 1024 frames.
  RenderAudio(reinterpret_cast<int16_t*>(stream), len / 4);
}

} // namespace

std::recursive_mutex& AudioMixerLock() { return M().lock; }

void AddAudioVoice(AudioVoice* voice) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  auto& v = M().voices;
  if (voice && std::find(v.begin(), v.end(), voice) == v.end())
    v.push_back(voice);
}

void RemoveAudioVoice(AudioVoice* voice) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  auto& v = M().voices;
  v.erase(std::remove(v.begin(), v.end(), voice), v.end());
}

bool IsAudioVoiceActive(AudioVoice* voice) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  auto& v = M().voices;
  return std::find(v.begin(), v.end(), voice) != v.end();
}

void RenderAudio(int16_t* out, int frames) {
  if (frames <= 0)
    return;
  MixerState& m = M();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  // Voices add to what is there, so the block must start at zero; with no voices the output is
  // silence.
  m.scratch.assign(static_cast<size_t>(frames) * 2, 0.0f);
  // A voice may drop out while mixing; walk a copy.
  std::vector<AudioVoice*> voices = m.voices;
  // What a voice added in its last call stays in the block; only later blocks go without it.
  for (AudioVoice* v : voices)
    if (!v->Mix(m.scratch.data(), frames))
      m.voices.erase(std::remove(m.voices.begin(), m.voices.end(), v), m.voices.end());
  float master = static_cast<float>(m.waveOutVolume.load()) / 65535.0f;
  for (size_t i = 0; i < m.scratch.size(); ++i) {
    float s = m.scratch[i] * master * 32768.0f;
    // Voices can add up past full scale, and even 1.0 becomes 32768, one more than int16_t holds.
    // A sum of 1.5 gives 49152 and is cut to 32767.
    s = std::clamp(s, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(s);
  }
}

namespace {

SDL_AudioDeviceID OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  // With no allowed changes and no obtained spec, SDL converts to whatever the hardware uses, so
  // the callback can count on the format asked for.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device)
    OutputDebugStringA((std::string("SDL audio device: ") + SDL_GetError() + "\r\n").c_str());
  return device;
}

} // namespace

void AcquireAudioDevice() {
  MixerState& m = M();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  // The user is counted even when nothing gets opened, so each acquire can be paired with one
  // release.
  if (m.deviceUsers++ > 0 || !SDL_WasInit(SDL_INIT_AUDIO))
    return;
  m.device = OpenDevice();
  // Audio is up but there is no device to play on (no sound card, a busy or broken
  // server): the silent driver keeps the mixer running in real time, so sounds end
  // and their instances are freed as on a machine with sound.
  if (!m.device && SDL_AudioInit("dummy") == 0)
    m.device = OpenDevice();
  // SDL opens a device paused; the callback starts to run only after this.
  if (m.device)
    SDL_PauseAudioDevice(m.device, 0);
}

void ReleaseAudioDevice() {
  MixerState& m = M();
  SDL_AudioDeviceID closing = 0;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    // A release without an acquire leaves the count at 0 instead of making it negative, which
    // would upset the next acquire.
    if (m.deviceUsers <= 0 || --m.deviceUsers > 0)
      return;
    // Cleared under the lock, so AudioDeviceOpen answers false before the close has finished.
    closing = m.device;
    m.device = 0;
  }
  // Outside the lock: closing waits for a running callback, which takes it.
  if (closing)
    SDL_CloseAudioDevice(closing);
}

bool AudioDeviceOpen() {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  return M().device != 0;
}

uint32_t GetWaveOutVolume() { return M().waveOutVolume.load(); }
void SetWaveOutVolume(uint32_t value) { M().waveOutVolume.store(std::min<uint32_t>(value, 65535)); }

} // namespace Lumo

// --- winmm mixer ---------------------------------------------------------------------

namespace {
// These ids only have to match between the calls below: one call hands them out and later calls
// compare them.
constexpr DWORD kWaveLineId = 0x10008;
constexpr DWORD kVolumeControlId = 7;
// A fixed value that is only compared, never dereferenced; every successful mixerOpen returns it,
// so there is no state per open.
HMIXER MixerHandle() { return reinterpret_cast<HMIXER>(uintptr_t{0x4D495852}); }
} // namespace

MMRESULT mixerOpen(HMIXER* out, UINT device, DWORD_PTR, DWORD_PTR, DWORD) {
  if (!out)
    return MMSYSERR_INVALPARAM;
  if (device != 0) {
    *out = nullptr;
    return MMSYSERR_BADDEVICEID;
  }
  *out = MixerHandle();
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) { return mixer == MixerHandle() ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; }

MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size) {
  // Takes either the device number 0 or an open handle.
  if (device != 0 && reinterpret_cast<HMIXER>(device) != MixerHandle())
    return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(MIXERCAPSA))
    return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, sizeof *caps);
  // The cleared struct and the length one short of the field keep the name terminated.
  std::strncpy(caps->szPname, "Software mixer", sizeof caps->szPname - 1);
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags) {
  if (mixer != MixerHandle())
    return MMSYSERR_INVALHANDLE;
  if (!line || line->cbStruct < sizeof(MIXERLINEA) || flags != MIXER_GETLINEINFOF_COMPONENTTYPE)
    return MMSYSERR_INVALPARAM;
  if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
    return MIXERR_INVALLINE;
  line->dwLineID = kWaveLineId;
  line->cChannels = 1;
  line->cControls = 1;
  std::strncpy(line->szName, "Wave", sizeof line->szName - 1);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  if (mixer != MixerHandle())
    return MMSYSERR_INVALHANDLE;
  if (!controls || !controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROLA) ||
      flags != MIXER_GETLINECONTROLSF_ONEBYTYPE)
    return MMSYSERR_INVALPARAM;
  if (controls->dwLineID != kWaveLineId)
    return MIXERR_INVALLINE;
  if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME)
    return MIXERR_INVALCONTROL;
  // Only id, type and range are written; the other fields stay as the caller left them.
  MIXERCONTROLA& c = *controls->pamxctrl;
  c.dwControlID = kVolumeControlId;
  c.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.dwMinimum = 0;
  // The same range SetWaveOutVolume clamps to.
  c.dwMaximum = 65535;
  return MMSYSERR_NOERROR;
}

namespace {
// Shared check of the get and set calls; once it passes, paDetails has room for one unsigned
// value. Success is 0, so the callers return any nonzero result as it is.
MMRESULT CheckDetails(HMIXER mixer, MIXERCONTROLDETAILS* d) {
  if (mixer != MixerHandle())
    return MMSYSERR_INVALHANDLE;
  if (!d || !d->paDetails || d->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  if (d->dwControlID != kVolumeControlId)
    return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}
} // namespace

MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD) {
  if (MMRESULT r = CheckDetails(mixer, details))
    return r;
  static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = Lumo::GetWaveOutVolume();
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD) {
  if (MMRESULT r = CheckDetails(mixer, details))
    return r;
  Lumo::SetWaveOutVolume(static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue);
  return MMSYSERR_NOERROR;
}
