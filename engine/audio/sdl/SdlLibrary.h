#pragma once
#include <string>

#if defined(VORLEN_AUDIO_SDL2)
#include <SDL.h>

namespace engine {

// The SDL calls the window and the sound device make. SDL and the window-system and sound
// libraries behind it are opened with the first window or sound device, so that a headless
// run never loads them.
#define VORLEN_SDL_CALLS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_GL_CreateContext) \
    X(SDL_GL_DeleteContext) \
    X(SDL_GL_GetDrawableSize) \
    X(SDL_GL_GetProcAddress) \
    X(SDL_GL_MakeCurrent) \
    X(SDL_GL_SetAttribute) \
    X(SDL_GL_SetSwapInterval) \
    X(SDL_GL_SwapWindow) \
    X(SDL_GameControllerClose) \
    X(SDL_GameControllerGetAxis) \
    X(SDL_GameControllerGetJoystick) \
    X(SDL_GameControllerName) \
    X(SDL_GameControllerOpen) \
    X(SDL_GetCurrentDisplayMode) \
    X(SDL_GetDisplayBounds) \
    X(SDL_GetDisplayDPI) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetNumVideoDisplays) \
    X(SDL_GetWindowDisplayIndex) \
    X(SDL_GetWindowFlags) \
    X(SDL_GetWindowPosition) \
    X(SDL_GetWindowSize) \
    X(SDL_InitSubSystem) \
    X(SDL_IsGameController) \
    X(SDL_JoystickInstanceID) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_SetClipboardText) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowSize) \
    X(SDL_WasInit)

struct SdlCalls {
#define VORLEN_SDL_CALL(name) decltype(&::name) name = nullptr;
    VORLEN_SDL_CALLS(VORLEN_SDL_CALL)
#undef VORLEN_SDL_CALL
};

// Opens SDL once; null, with the reason in `why`, when the library or a call is missing.
const SdlCalls* LoadSdl(std::string* why = nullptr);
// The calls when SDL has been opened, else null.
const SdlCalls* LoadedSdl();

} // namespace engine

#endif
