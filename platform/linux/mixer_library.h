#pragma once
// SDL2_mixer, opened at run time ("libSDL2_mixer-2.0.so.0"; see
// platform/linux/run_time_library.h). Linked, it and the libraries of its decoders
// (FluidSynth, GLib, PulseAudio and some forty more) cost about 5 ms before
// main on every start.
//
// MixerLibrary() opens it once, on whichever thread asks first (start-up asks
// on its background worker, through PreloadSoundLibrary in platform/audio.h),
// and gives the entry points, or null when the library or one of them is
// missing; MixerLibraryError() then says why. Both are safe from any thread.
#include <SDL2/SDL_mixer.h>

#include <string>

#define MOXA_MIXER_FUNCTIONS(X)                                                                              \
  X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudio) X(Mix_CloseAudio) X(Mix_SetPostMix) X(Mix_LoadMUS) X(Mix_FreeMusic) \
  X(Mix_PlayMusic) X(Mix_HaltMusic) X(Mix_PauseMusic) X(Mix_ResumeMusic) X(Mix_PausedMusic) X(Mix_PlayingMusic) \
  X(Mix_MusicDuration) X(Mix_SetMusicPosition)

namespace moxa::platform {

struct MixerFunctions {
#define MOXA_MIXER_POINTER(name) decltype(&::name) name = nullptr;
  MOXA_MIXER_FUNCTIONS(MOXA_MIXER_POINTER)
#undef MOXA_MIXER_POINTER
};

const MixerFunctions* MixerLibrary();
std::string MixerLibraryError();

}  // namespace moxa::platform
