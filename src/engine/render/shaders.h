#pragma once

#include <span>
#include <string>

#include "engine/render/render_backend.h"

namespace Engine {

// A built-in shader written in the common subset of GLSL 3.30 core and
// GLSL ES 3.00, without its version line.
struct ShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

enum class ShaderStage { Vertex, Fragment };

// Every shader the GL backends use.
std::span<const ShaderSource> BuiltinShaders();
const ShaderSource* FindShader(std::string_view name);
// The version line (and default precision for GLSL ES) put before a source.
std::string ShaderPreamble(GlApi api, ShaderStage stage);
// Compiles and links `source` in the current GL context, then deletes the
// program; false with the compiler's log in `error`.
bool CheckShaderBuilds(const ShaderSource& source, GlApi api, std::string* error);

}  // namespace Engine
