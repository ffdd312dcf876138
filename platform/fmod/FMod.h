/*
 * Gives callers the opaque handle types, the flag values and one function pointer type for each
 * call. RegisterFModLibrary comes first; a caller then looks a function up and casts it to the
 * matching Fn type, so an alias and its function in FMod.cpp must change together.
 */
#pragma once
// The second music library's calls, as the program looks them up by their decorated
// names in "fmod.dll": samples (load, allocate, lock, loop points), sample channels
// numbered 0..63, and module songs read from disk. Everything plays through the
// software mixer.

#include <cstdint>

// Defined in FMod.cpp, so callers can only pass the pointer on and reach the PCM through the lock
// call.
struct FSOUND_SAMPLE;
// A handle type only: the pointer is really a ModuleSong, cast in FMod.cpp.
struct FMUSIC_MODULE;
// No handle of this type is handed out, as opening a stream returns null.
struct FSOUND_STREAM;

// As a channel number this lies outside 0..63, so PlaySound answers it with -1.
constexpr int FSOUND_FREE = -1;
constexpr unsigned FSOUND_LOOP_OFF = 0x01;
// The one loop bit that mixing tests; a mode without it plays once.
constexpr unsigned FSOUND_LOOP_NORMAL = 0x02;
// Decides the sample width alone: when it is set, FSOUND_16BITS has no effect, and with neither
// flag a sample counts as 16-bit.
constexpr unsigned FSOUND_8BITS = 0x08;
constexpr unsigned FSOUND_16BITS = 0x10;
// Decides the channel count in the same way: without it a sample is stereo, whether or not
// FSOUND_STEREO is set.
constexpr unsigned FSOUND_MONO = 0x20;
constexpr unsigned FSOUND_STEREO = 0x40;
// Accepted by the init call, which ignores its flags.
constexpr unsigned FSOUND_INIT_GLOBALFOCUS = 0x02;

using FSOUND_SetBufferSizeFn = int (*)(int ms);
using FSOUND_SetHWNDFn = int (*)(void* window);
using FSOUND_InitFn = int (*)(int mixRate, int maxChannels, unsigned flags);
using FSOUND_CloseFn = void (*)();
using FSOUND_Sample_LoadFn = FSOUND_SAMPLE* (*)(int index, const char* name, unsigned mode, int length);
using FSOUND_Sample_AllocFn = FSOUND_SAMPLE* (*)(int index, int length, unsigned mode, int freq, int vol,
                                                 int pan, int pri);
using FSOUND_Sample_FreeFn = void (*)(FSOUND_SAMPLE* sample);
using FSOUND_Sample_LockFn = int (*)(FSOUND_SAMPLE* sample, int offset, int length, void** part1, void** part2,
                                     unsigned* len1, unsigned* len2);
using FSOUND_Sample_UnlockFn = int (*)(FSOUND_SAMPLE* sample, void* part1, void* part2, unsigned len1,
                                       unsigned len2);
using FSOUND_Sample_SetLoopPointsFn = int (*)(FSOUND_SAMPLE* sample, int start, int end);
using FSOUND_Sample_GetLengthFn = unsigned (*)(FSOUND_SAMPLE* sample);
using FSOUND_Sample_GetDefaultsFn = int (*)(FSOUND_SAMPLE* sample, int* freq, int* vol, int* pan, int* pri);
using FSOUND_Sample_GetModeFn = unsigned (*)(FSOUND_SAMPLE* sample);
using FSOUND_PlaySoundFn = int (*)(int channel, FSOUND_SAMPLE* sample);
using FSOUND_StopSoundFn = int (*)(int channel);
using FSOUND_SetVolumeFn = int (*)(int channel, int volume);
using FSOUND_SetPausedFn = int (*)(int channel, int paused);
using FSOUND_SetLoopModeFn = int (*)(int channel, unsigned mode);
using FSOUND_IsPlayingFn = int (*)(int channel);
using FSOUND_Stream_OpenFileFn = FSOUND_STREAM* (*)(const char* name, unsigned mode, int length);
using FSOUND_Stream_CloseFn = int (*)(FSOUND_STREAM* stream);
using FSOUND_Stream_PlayFn = int (*)(int channel, FSOUND_STREAM* stream);
using FMUSIC_LoadSongFn = FMUSIC_MODULE* (*)(const char* name);
using FMUSIC_PlaySongFn = int (*)(FMUSIC_MODULE* song);
using FMUSIC_StopSongFn = int (*)(FMUSIC_MODULE* song);
using FMUSIC_SetLoopingFn = int (*)(FMUSIC_MODULE* song, int looping);
using FMUSIC_SetOrderFn = int (*)(FMUSIC_MODULE* song, int order);
using FMUSIC_SetPausedFn = int (*)(FMUSIC_MODULE* song, int paused);
using FMUSIC_SetMasterVolumeFn = int (*)(FMUSIC_MODULE* song, int volume);
using FMUSIC_IsPlayingFn = int (*)(FMUSIC_MODULE* song);

namespace Lumo {

// Enters the thirty functions in the library table under "fmod.dll". Idempotent.
void RegisterFModLibrary();

} // namespace Lumo
