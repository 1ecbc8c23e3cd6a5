/*
 * Fills the function table one name at a time through the caller's loader and stops at the first
 * name that comes back null.
 */
#include "engine/render/gl/GlFunctions.h"

namespace engine::gl {

bool GlFunctions::Load(ProcLoader loader, std::string* error) {
    if (!loader) {
        if (error) *error = "no GL function loader";
        return false;
    }
#define VORLEN_GL_LOAD(type, name)                                                                             \
    name = reinterpret_cast<type>(loader("gl" #name));                                                         \
    if (!name) {                                                                                               \
        if (error) *error = "the GL function gl" #name " is missing";                                          \
        return false;                                                                                          \
    }
    // Names fetched before a failure stay set and later ones are left as they were, so use the
    // table only after true.
    VORLEN_GL_FUNCTIONS(VORLEN_GL_LOAD)
#undef VORLEN_GL_LOAD
    return true;
}

} // namespace engine::gl
