#pragma once
// The first music library's calls, as the program looks them up by name in
// ".\bass.dll" (the newer forms of BASS_Init and BASS_MusicLoad): streams decoded
// from memory (WAV, Ogg Vorbis, MP3), modules, channels with volume, flags and
// position, and the global volumes. Everything plays through the software mixer.

#include <cstdint>

#include "platform/win32/WinTypes.h"

using QWORD = uint64_t;
using HSTREAM = DWORD;
using HMUSIC = DWORD;

constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_MUSIC_RAMP = 0x200;
constexpr DWORD BASS_MUSIC_POSRESET = 0x8000;
constexpr DWORD BASS_CONFIG_BUFFER = 0;
constexpr DWORD BASS_CONFIG_GVOL_STREAM = 5;
constexpr DWORD BASS_CONFIG_GVOL_MUSIC = 6;
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;
constexpr DWORD BASS_MUSIC_ATTRIB_AMPLIFY = 0;

using BASS_InitFn = BOOL (*)(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid);
using BASS_OldInitFn = BOOL (*)(int device, DWORD freq, DWORD flags, HWND window);
using BASS_FreeFn = BOOL (*)();
using BASS_StopFn = BOOL (*)();
using BASS_StartFn = BOOL (*)();
using BASS_SetGlobalVolumesFn = BOOL (*)(int music, int sample, int stream);
using BASS_SetVolumeFn = BOOL (*)(DWORD volume);
using BASS_SetConfigFn = DWORD (*)(DWORD option, DWORD value);
using BASS_GetConfigFn = DWORD (*)(DWORD option);
using BASS_ChannelStopFn = BOOL (*)(DWORD handle);
using BASS_ChannelPlayFn = BOOL (*)(DWORD handle, BOOL restart);
using BASS_ChannelPauseFn = BOOL (*)(DWORD handle);
using BASS_ChannelSetAttributesFn = BOOL (*)(DWORD handle, int freq, int volume, int pan);
using BASS_ChannelSetPositionFn = BOOL (*)(DWORD handle, QWORD position);
using BASS_ChannelIsActiveFn = DWORD (*)(DWORD handle);
using BASS_ChannelSetFlagsFn = BOOL (*)(DWORD handle, DWORD flags);
using BASS_MusicLoadFn = HMUSIC (*)(BOOL memory, const void* file, QWORD offset, DWORD length, DWORD flags,
                                    DWORD freq);
using BASS_OldMusicLoadFn = HMUSIC (*)(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD flags);
using BASS_MusicFreeFn = BOOL (*)(HMUSIC handle);
using BASS_MusicSetAttributeFn = DWORD (*)(HMUSIC handle, DWORD attrib, DWORD value);
using BASS_StreamCreateFileFn = HSTREAM (*)(BOOL memory, const void* file, QWORD offset, QWORD length,
                                            DWORD flags);
using BASS_StreamFreeFn = BOOL (*)(HSTREAM handle);

namespace Lumo {

// Enters the library's functions in the library table under ".\bass.dll". Idempotent.
void RegisterBassLibrary();

} // namespace Lumo
