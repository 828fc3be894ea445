#pragma once

// Private to the GL backends: includes the GL loader.
#include <epoxy/gl.h>

#include <string>

#include "engine/render/shaders.h"

namespace Engine {

// Compiles and links `source` for `api`; 0 with the log in `error` on
// failure. Attribute locations come from the sources' layout qualifiers.
GLuint BuildProgram(const ShaderSource& source, GlApi api, std::string* error);

}  // namespace Engine
