/*
 * Stores the GLSL text of the built-in shaders and turns it into linked GL programs. A source is
 * found by name in one constant table, and BuildProgram puts the preamble for the chosen API
 * before each stage, compiles both and links them. Each failing step frees what it made, writes a
 * log prefixed with the stage if the caller passed a string, and returns 0, which GL never uses
 * for a real object. Building needs a current GL context; looking up sources does not.
 */
#include "engine/render/shaders.h"

#include <array>
#include <string_view>
#include <vector>

#include "engine/render/gl_program.h"

namespace Engine {
namespace {

// Lit, textured, vertex-coloured meshes, instanced (model and normal matrix per instance);
// also the camera-facing geometry that fog reaches (drawn unlit with identity matrices).
constexpr const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;         // per instance
layout(location = 8) in mat3 aNormalMatrix;  // per instance

uniform mat4 uViewProjection;

out vec3 vWorldPosition;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;

void main() {
  vec4 world = aModel * vec4(aPosition, 1.0);
  vWorldPosition = world.xyz;
  vNormal = aNormalMatrix * aNormal;
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

// The order matters: lighting scales the tinted texture, emission is added afterwards so that
// darkness does not dim it, and fog comes last so that it covers both. Fog leaves alpha alone.
// Back faces flip their normal, so both sides of a sheet are lit, and a near-zero normal becomes
// zero and receives ambient light only. The fog mode travels as a float and is tested halfway
// between values: mode 2 fails the 1.5 test and passes the 2.5 one. The linear range has a floor
// of 0.0001 to avoid dividing by zero.
constexpr const char* kSurfaceFragment = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;

uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uLit;
uniform vec3 uToLight;     // unit vector towards the light
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform vec4 uFog;         // mode (0 off, 1 linear, 2 exp, 3 exp2), density, start, end
uniform vec3 uFogColor;    // black for additive surfaces

out vec4 fragColor;

float FogVisibility(float d) {
  if (uFog.x < 0.5) {
    return 1.0;
  }
  if (uFog.x < 1.5) {
    return clamp((uFog.w - d) / max(uFog.w - uFog.z, 0.0001), 0.0, 1.0);
  }
  float f = uFog.y * d;
  if (uFog.x < 2.5) {
    return clamp(exp(-f), 0.0, 1.0);
  }
  return clamp(exp(-f * f), 0.0, 1.0);
}

void main() {
  vec4 base = texture(uTexture, vUv) * uColor * vColor;
  vec3 rgb = base.rgb;
  if (uLit > 0.5) {
    vec3 n = vNormal;
    float len = length(n);
    n = len > 0.0001 ? n / len : vec3(0.0);
    if (!gl_FrontFacing) {
      n = -n;
    }
    float diffuse = max(dot(n, uToLight), 0.0);
    rgb *= uAmbient + uLightColor * diffuse;
  }
  rgb += uEmission;
  rgb = mix(uFogColor, rgb, FogVisibility(distance(vWorldPosition, uCameraPosition)));
  fragColor = vec4(rgb, base.a);
}
)";

// Camera-facing geometry (particles, trails, lines) that fog does not reach: world space,
// unlit, unfogged, so that big glows cost little per pixel.
constexpr const char* kBillboardVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;

uniform mat4 uViewProjection;

out vec2 vUv;
out vec4 vColor;

void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Uses the same tint product as the surface shader, without light or fog. Colour is not multiplied
// by alpha here, and emission is added even where the texture is transparent, so the blend state
// decides how much of it shows.
constexpr const char* kBillboardFragment = R"(
in vec2 vUv;
in vec4 vColor;

uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uEmission;

out vec4 fragColor;

void main() {
  vec4 base = texture(uTexture, vUv) * uColor * vColor;
  fragColor = vec4(base.rgb + uEmission, base.a);
}
)";

// Screen-pixel UI quads; each vertex names which of four bound textures it samples, so that
// neighbouring commands with different textures draw in one call. UI textures have no mipmaps
// and one filter for both directions, so sampling level 0 is what texture() would sample.
constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aSlot;

uniform mat4 uProjection;

out vec2 vUv;
out vec4 vColor;
flat out float vSlot;

void main() {
  vUv = aUv;
  vColor = aColor;
  vSlot = aSlot;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// The chain of tests is needed because these GLSL versions allow only constant indices into a
// sampler array. The slot is flat, so it is not interpolated, and the half-way limits absorb float
// error: slot 2 lands between 1.5 and 2.5. An explicit level also needs no derivatives, which are
// undefined inside branches that differ between pixels.
constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
flat in float vSlot;

uniform sampler2D uTextures[4];

out vec4 fragColor;

vec4 Sample(vec2 uv) {
  if (vSlot < 0.5) {
    return textureLod(uTextures[0], uv, 0.0);
  }
  if (vSlot < 1.5) {
    return textureLod(uTextures[1], uv, 0.0);
  }
  if (vSlot < 2.5) {
    return textureLod(uTextures[2], uv, 0.0);
  }
  return textureLod(uTextures[3], uv, 0.0);
}

void main() {
  fragColor = Sample(vUv) * vColor;
}
)";

// The size must grow with the rows: a row too many does not compile, while a size too large leaves
// null names for FindShader to compare.
constexpr std::array<ShaderSource, 3> kShaders = {{
    {"surface", kSurfaceVertex, kSurfaceFragment},
    {"billboard", kBillboardVertex, kBillboardFragment},
    {"ui", kUiVertex, kUiFragment},
}};

GLuint Compile(GLenum type, const std::string& text, std::string* error) {
  GLuint shader = glCreateShader(type);
  const char* source = text.c_str();
  // The null length array tells GL that the text ends at its null character. GL copies the text,
  // so `source` need not outlive the call.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length includes the terminating null and is 0 when there is no log; at least one
    // character is kept so the buffer is never empty.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    if (error) {
      *error = (type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
    }
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::span<const ShaderSource> BuiltinShaders() {
  // The table has static storage, so the span and the pointers FindShader returns stay valid for
  // the whole run.
  return kShaders;
}

const ShaderSource* FindShader(std::string_view name) {
  for (const ShaderSource& s : kShaders) {
    // Comparing with a string_view tests the characters, not the pointers, and is case-sensitive.
    if (name == s.name) {
      return &s;
    }
  }
  return nullptr;
}

std::string ShaderPreamble(GlApi api, ShaderStage stage) {
  if (api == GlApi::Desktop33) {
    // GLSL wants the version directive ahead of all other code, so this text goes in front of the
    // source.
    return "#version 330 core\n";
  }
  // GLSL ES gives fragment shaders no default float precision, so their float declarations would
  // not compile without this one.
  return stage == ShaderStage::Vertex ? "#version 300 es\nprecision highp float;\n"
                                      : "#version 300 es\nprecision highp float;\n"
                                        "precision mediump int;\n";
}

GLuint BuildProgram(const ShaderSource& source, GlApi api, std::string* error) {
  const GLuint vs =
      Compile(GL_VERTEX_SHADER, ShaderPreamble(api, ShaderStage::Vertex) + source.vertex, error);
  if (!vs) {
    return 0;
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER,
                            ShaderPreamble(api, ShaderStage::Fragment) + source.fragment, error);
  if (!fs) {
    // The vertex shader has already compiled and would leak on this path.
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked for deletion here; GL frees them when the program goes, so
  // the caller has just the program to delete.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // Linking can fail after both stages compile, for example when a fragment input has no matching
  // vertex output.
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    if (error) {
      *error = "link: " + log;
    }
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

bool CheckShaderBuilds(const ShaderSource& source, GlApi api, std::string* error) {
  const GLuint program = BuildProgram(source, api, error);
  // A nonzero name means both stages compiled and linked, so the program itself is no longer
  // needed.
  if (!program) {
    return false;
  }
  glDeleteProgram(program);
  return true;
}

}  // namespace Engine
