/*
 * Loads the SDL2 library at run time and hands out a table of its functions. The first LoadSdl
 * call runs Open, whose result, good or bad, is kept for the rest of the process. LoadedSdl reads
 * the same result through Slot but never opens anything itself.
 */
#include "engine/audio/sdl/SdlLibrary.h"

#if defined(VORLEN_AUDIO_SDL2)
#include <dlfcn.h>

namespace engine {
namespace {

struct Loaded {
    SdlCalls calls;
    bool ok = false;
    std::string why;
};

Loaded Open() {
    Loaded l;
    // The library the game was built against, by its run-time name.
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        l.why = std::string("cannot open SDL2: ") + (e ? e : "unknown error");
        return l;
    }
// A missing symbol returns from Open at once with `ok` still false, so LoadSdl and LoadedSdl give
// null rather than a half-filled table.
#define VORLEN_SDL_CALL(name)                                                        \
    l.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));           \
    if (!l.calls.name) {                                                             \
        l.why = "SDL2 has no " #name;                                                \
        return l;                                                                    \
    }
    VORLEN_SDL_CALLS(VORLEN_SDL_CALL)
#undef VORLEN_SDL_CALL
    // Kept open for the life of the process, as a linked library would be.
    l.ok = true;
    return l;
}

const Loaded*& Slot() {
    static const Loaded* slot = nullptr;
    return slot;
}

} // namespace

const SdlCalls* LoadSdl(std::string* why) {
    // Initialised once, so a failed open is not retried: later calls report the same reason.
    static const Loaded loaded = Open();
    Slot() = &loaded;
    if (!loaded.ok) {
        if (why) *why = loaded.why;
        return nullptr;
    }
    return &loaded.calls;
}

const SdlCalls* LoadedSdl() {
    const Loaded* l = Slot();
    return l && l->ok ? &l->calls : nullptr;
}

} // namespace engine

#endif
