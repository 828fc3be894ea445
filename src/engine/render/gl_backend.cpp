/*
 * Draws a world's cameras and then the UI into one framebuffer with OpenGL. RenderFrame builds the
 * camera passes; for a pass, DrawPass collects visible renderers as items, groups them into
 * batches, uploads their instances and camera-facing triangles, and draws batch by batch. DrawUi
 * merges UI commands into fewer calls, and a multisampled frame is resolved last. Meshes and
 * textures are cached on the GPU by address and revision, and Sweep drops stale entries.
 * Construction, drawing and destruction need the context current.
 */
#include "engine/render/gl_backend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/camera_passes.h"
#include "engine/render/gl_program.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"

namespace Engine {
namespace {

// A sweep falls on frames divisible by 120, so release can come late: an upload last used in frame
// 120 is 600 frames old at 720, which is not yet over the limit, and goes at 840.
constexpr int64_t kSweepInterval = 120;  // frames between cache sweeps
constexpr int64_t kUnusedFrames = 600;   // an upload unused this long is released

struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
// The members add up to 12 + 12 + 8 + 4 = 36 bytes with no padding. Comparing and hashing vertices
// as raw bytes depends on that, since padding could hold differing garbage.
static_assert(sizeof(MeshVertex) == 36);
bool operator==(const MeshVertex& a, const MeshVertex& b) {
  return std::memcmp(&a, &b, sizeof(MeshVertex)) == 0;
}
static_assert(sizeof(BillboardVertex) == 24);
static_assert(sizeof(UiVertex) == 20);

enum class Blend { Off, Alpha, Additive };

// Per-instance attributes of a mesh draw: the model matrix (locations 4-7) and the normal
// matrix (8-10), column by column.
struct Instance {
  float model[16];
  float normal[9];
};
constexpr GLuint kModelAttribute = 4;
constexpr GLuint kNormalAttribute = 8;

// The GPU copy of one mesh content. Meshes with equal content share it, so that their
// renderers draw in one instanced call.
struct GpuGeometry {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  GLsizei index_count = 0;
  uint64_t hash = 0;
  std::vector<MeshVertex> vertices;  // the content, telling hash collisions apart
  std::vector<uint32_t> indices;
  int users = 0;
};

// One cache entry for a Mesh object, keyed by its address. Several entries may point at one
// GpuGeometry and count in its users; the weak owner shows when the address has passed to another
// mesh.
struct GpuMesh {
  GpuGeometry* geometry = nullptr;  // null when there is nothing to draw
  uint32_t revision = 0;
  std::weak_ptr<const Mesh> owner;
  int64_t last_used = 0;
};

struct GpuTexture {
  GLuint id = 0;
  uint32_t revision = 0;
  std::weak_ptr<const Texture> owner;
  int width = 0;
  int height = 0;
  bool linear = true;
  int64_t last_used = 0;
  bool valid = false;
};

// A vertex array with growable stream buffers, refilled every draw batch.
struct StreamBuffers {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  size_t vbo_capacity = 0;
  size_t ibo_capacity = 0;
};

// Items live in Impl::opaque and Impl::transparent. Batches and members point at them, so these
// two lists must stay unchanged from BuildBatches until the pass's last draw.
struct DrawItem {
  Renderer* renderer = nullptr;
  const Material* material = nullptr;
  const GpuGeometry* mesh = nullptr;  // null for camera-facing geometry
  Matrix4x4 model;
  bool mirrored = false;  // the model matrix turns the mesh inside out
  bool fogged = true;     // fog can change how it looks
  float distance_sq = 0;
};

// Draw items sharing one look and one mesh (or all camera-facing), drawn in one call: the
// instances [first_instance, +count) of a mesh, or the indices [first_index, +index_count) of
// the camera-facing stream.
struct Batch {
  const DrawItem* item = nullptr;  // the first; its look is the batch's
  uint32_t count = 0;              // items
  uint32_t first_member = 0;       // its items in Impl::members
  uint32_t first_instance = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

// Same look on screen: same uniforms, texture and state.
bool SameLook(const Material& a, const Material& b) {
  // DrawBatch sets uniforms, texture and blend state from the batch's first item alone, so a
  // material property it reads has to be compared here, or items that differ in it would be drawn
  // with the first one's value. Textures compare by pointer, not by content.
  return &a == &b ||
         (a.mColor == b.mColor && a.mEmissionColor == b.mEmissionColor &&
          a.mTexture == b.mTexture && a.mLit == b.mLit && a.IsTransparent() == b.IsTransparent() &&
          a.mBlend == b.mBlend && a.mDoubleSided == b.mDoubleSided && a.mFog == b.mFog);
}

bool SameBatch(const DrawItem& a, const DrawItem& b) {
  // The mesh pointer stands for equal content, since geometry is shared. mirrored sets the winding
  // and fogged picks the program, both of which hold for a whole draw call. Camera-facing items
  // have a null mesh and so can match one another.
  return a.mesh == b.mesh && a.mirrored == b.mirrored && a.fogged == b.fogged &&
         SameLook(*a.material, *b.material);
}

// Whether fog can change anything inside `bounds` seen from `eye`: not where the material opts
// out, fog is off, or all of it is nearer than where linear fog starts (with a margin for the
// GPU's rounding of the distance).
bool FogReaches(const Material& material, const Bounds& bounds, Vector3 eye) {
  const RenderSettings& settings = RenderSettings::Current();
  if (!material.mFog || settings.mFogMode == FogMode::Off) {
    return false;
  }
  if (settings.mFogMode != FogMode::Linear || settings.mFogEnd <= settings.mFogStart) {
    return true;
  }
  // The sphere around the box bounds its farthest point. With a centre 10 away and extents (1, 2,
  // 2) of length 3, farthest is 13, or 13.023 with the margin, so fog starting at 20 cannot reach
  // it.
  const float farthest = (bounds.center - eye).Magnitude() + bounds.extents.Magnitude();
  return farthest * 1.001f + 0.01f >= settings.mFogStart;
}

bool IsAdditive(const DrawItem& item) {
  return item.material->IsTransparent() && item.material->mBlend == BlendMode::Additive;
}

uint64_t HashBytes(const void* data, size_t size, uint64_t hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;  // FNV-1a
  }
  return hash;
}

// The surface and billboard programs' uniforms (-1 where a program has none: GL ignores those).
struct SurfaceUniforms {
  GLint view_projection, texture, color, emission, lit, to_light, light_color, ambient,
      camera_position, fog, fog_color;
};

struct SurfaceProgram {
  GLuint id = 0;
  SurfaceUniforms u{};
};

// UI commands drawn in one call: consecutive indices, one clip, up to four textures.
struct UiGroup {
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  bool has_clip = false;
  Rect clip;
  int texture_count = 0;
  GLuint textures[4] = {};
};

struct UiUniforms {
  GLint projection, textures;
};
constexpr int kUiTextureSlots = 4;  // textures one UI draw call samples
constexpr GLuint kUiSlotAttribute = 3;

// Skips GL calls that would not change anything.
struct StateCache {
  // -1 means unknown and equals no value a setter passes, so after Invalidate the first call of a
  // setter reaches GL. The cache is right only while these states change through it alone;
  // RenderFrame invalidates at its start because other code may have used the context.
  int blend = -1;
  int depth_write = -1;
  int cull = -1;
  int clockwise = -1;

  void Invalidate() { *this = StateCache(); }
  void SetBlend(Blend mode) {
    if (blend == static_cast<int>(mode)) {
      return;
    }
    blend = static_cast<int>(mode);
    if (mode == Blend::Off) {
      glDisable(GL_BLEND);
      return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, mode == Blend::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  void SetDepthWrite(bool on) {
    if (depth_write != static_cast<int>(on)) {
      depth_write = on;
      glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
  }
  void SetCull(bool on) {
    if (cull != static_cast<int>(on)) {
      cull = on;
      on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
  }
  // Engine meshes are front-facing when clockwise; a mirroring model matrix
  // turns them around.
  void SetClockwiseFront(bool on) {
    if (clockwise != static_cast<int>(on)) {
      clockwise = on;
      glFrontFace(on ? GL_CW : GL_CCW);
    }
  }
};

template <class T, class U>
bool SameOwner(const std::weak_ptr<T>& weak, const std::shared_ptr<U>& shared) {
  // Neither owner ordering before the other means one control block. The address alone is not
  // enough as a key: a new mesh or texture can be allocated where a freed one was, and its control
  // block differs.
  return !weak.expired() && !weak.owner_before(shared) && !shared.owner_before(weak);
}

void SetVertexAttribute(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                        size_t offset) {
  // GL stores the attribute in the bound vertex array together with the buffer then bound to
  // GL_ARRAY_BUFFER, so the caller binds both first.
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
}

const void* IndexOffset(uint32_t first_index) {
  // With an index buffer bound, GL reads this pointer as a byte offset: index 6 becomes 24. On
  // 64-bit platforms, widening before the multiplication keeps large indices from wrapping.
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(first_index) * sizeof(uint32_t));
}

// Whole pixels of `r` inside a width x height target.
void ClampRect(const Rect& r, int width, int height, GLint& x, GLint& y, GLsizei& w, GLsizei& h) {
  // Edges are rounded and clamped one by one, then subtracted: x from -10 to 50.4 on a width of 40
  // gives 0 and 40. A rectangle wholly outside collapses to size 0, and reversed edges are held at
  // 0, since GL rejects negative sizes.
  const int x0 = std::clamp(static_cast<int>(std::lround(r.XMin())), 0, width);
  const int y0 = std::clamp(static_cast<int>(std::lround(r.YMin())), 0, height);
  const int x1 = std::clamp(static_cast<int>(std::lround(r.XMax())), 0, width);
  const int y1 = std::clamp(static_cast<int>(std::lround(r.YMax())), 0, height);
  x = x0;
  y = y0;
  w = std::max(x1 - x0, 0);
  h = std::max(y1 - y0, 0);
}

void NormalMatrix(const Matrix4x4& model, float out[9]) {
  // The inverse transpose keeps normals perpendicular under uneven scale: a model scale of (2, 1,
  // 1) multiplies a normal's x by 0.5. Lengths are not restored here. The nine floats are written
  // column by column, as PointInstances expects them.
  const Matrix4x4 n = model.Inverse().Transpose();
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      out[column * 3 + row] = n(row, column);
    }
  }
}

bool IndicesInRange(const UiDrawList& list) {
  // Passing this check is what lets GroupUi use the indices directly on its per-vertex arrays. An
  // empty index list passes; DrawUi drops those earlier.
  const size_t n = list.vertices.size();
  return std::all_of(list.indices.begin(), list.indices.end(), [n](uint32_t i) { return i < n; });
}

void WarnOnce(bool& warned, const std::string& message) {
  if (!warned) {
    warned = true;
    Log::Warning(message);
  }
}

}  // namespace

// Holds the GL objects and the per-frame work lists, which are members so that their storage is
// reused. The order within a pass is CollectItems, BuildBatches, FillBatches, the uploads,
// SetPassUniforms and DrawBatch; later steps read what earlier ones left here.
struct GlBackend::Impl {
  GlApi api;
  bool ready = false;
  SurfaceProgram surface;    // meshes
  SurfaceProgram billboard;  // camera-facing geometry that fog does not reach
  // The surface or billboard program now bound. It holds only within a pass, after SetPassUniforms
  // has set it, since DrawUi binds another program without updating it.
  GLuint current_program = 0;
  GLuint ui_program = 0;
  UiUniforms uu{};
  GLuint white_texture = 0;
  GLint max_texture_size = 0;
  StreamBuffers billboards;
  StreamBuffers ui;
  GLuint instance_vbo = 0;
  GLuint ui_slot_vbo = 0;  // per UI vertex: which bound texture it samples
  size_t ui_slot_capacity = 0;
  std::vector<uint8_t> ui_slots;
  std::vector<int32_t> ui_owner;  // per UI vertex: the command that first uses it
  std::vector<UiGroup> ui_groups;
  size_t instance_capacity = 0;
  std::vector<Instance> instances;
  std::vector<Batch> batches;
  std::vector<const DrawItem*> members;  // the items of each batch in turn
  std::vector<uint32_t> item_batch;      // batch of each item, opaque ones first
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_multimap<uint64_t, std::unique_ptr<GpuGeometry>> geometries;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::vector<CameraPass> passes;
  std::vector<DrawItem> opaque;
  std::vector<DrawItem> transparent;
  DynamicGeometry dynamic;
  std::vector<MeshVertex> scratch;
  unsigned framebuffer = 0;
  int target_width = 0;  // 0 = follow Screen
  int target_height = 0;
  int width = 1;  // this frame's target size
  int height = 1;
  int64_t frame = 0;
  StateCache state;
  int samples = 1;  // requested per pixel; 1 = no multisampling
  RenderTarget multisample;
  RenderTarget resolved;  // the same-format stop on the way to a target of another format
  int target_rgba8 = -1;  // whether the target's colour is RGBA8; -1 = not asked yet
  bool warned_multisample = false;
  bool warned_ui_indices = false;
  bool warned_ui_range = false;

  explicit Impl(GlApi a) : api(a) {}
  void Init();
  void Release();
  void CreateStream(StreamBuffers& s, bool ui_layout);
  void Upload(StreamBuffers& s, const void* vertices, size_t vertex_bytes, const void* indices,
              size_t index_bytes);
  const GpuGeometry* MeshFor(const std::shared_ptr<Mesh>& mesh);
  void UploadMesh(GpuMesh& g, const Mesh& mesh);
  // The interleaved vertices of `mesh` into `scratch`.
  void FillScratch(const Mesh& mesh);
  GpuGeometry* AcquireGeometry(const std::vector<MeshVertex>& vertices,
                               const std::vector<uint32_t>& indices);
  void ReleaseGeometry(GpuGeometry* geometry);
  void DeleteGeometry(GpuGeometry& geometry);
  void BuildBatches();
  void AddToBatch(const DrawItem& item, size_t search_from);
  void FillBatches(const CameraPass& pass);
  void PointInstances(uint32_t first_instance);
  void DrawBatch(const Batch& batch, RenderStats& stats);
  GLuint TextureFor(const std::shared_ptr<Texture>& texture);
  void UploadTexture(GpuTexture& g, const Texture& texture);
  void Sweep();
  void ClearPass(const CameraPass& pass);
  void CollectItems(const CameraPass& pass, const World& world);
  // The pass's camera and light, in both surface programs.
  void SetPassUniforms(const CameraPass& pass, const World& world);
  void SetPassUniforms(const CameraPass& pass, const World& world, const SurfaceUniforms& u);
  void DrawPass(const CameraPass& pass, const World& world, RenderStats& stats);
  void DrawUi(const std::vector<UiDrawList>& lists, int w, int h, RenderStats& stats);
  void ResolveMultisample();
  // Groups `list`'s drawable commands into ui_groups and fills ui_slots.
  void GroupUi(const UiDrawList& list, int w, int h);
};

// A failed shader logs its error and returns with ready still false, so RenderFrame only clears
// the target. What was made up to then is deleted by Release, where GL ignores names that are
// still 0.
void GlBackend::Impl::Init() {
  std::string error;
  for (auto [program, name] : {std::pair{&surface, "surface"}, {&billboard, "billboard"}}) {
    program->id = BuildProgram(*FindShader(name), api, &error);
    if (!program->id) {
      Log::Error(std::string("GL backend: ") + name + " shader: " + error);
      return;
    }
    const GLuint p = program->id;
    program->u = {glGetUniformLocation(p, "uViewProjection"),
                  glGetUniformLocation(p, "uTexture"),
                  glGetUniformLocation(p, "uColor"),
                  glGetUniformLocation(p, "uEmission"),
                  glGetUniformLocation(p, "uLit"),
                  glGetUniformLocation(p, "uToLight"),
                  glGetUniformLocation(p, "uLightColor"),
                  glGetUniformLocation(p, "uAmbient"),
                  glGetUniformLocation(p, "uCameraPosition"),
                  glGetUniformLocation(p, "uFog"),
                  glGetUniformLocation(p, "uFogColor")};
    glUseProgram(p);
    glUniform1i(program->u.texture, 0);
  }
  ui_program = BuildProgram(*FindShader("ui"), api, &error);
  if (!ui_program) {
    Log::Error("GL backend: ui shader: " + error);
    return;
  }
  uu = {glGetUniformLocation(ui_program, "uProjection"),
        glGetUniformLocation(ui_program, "uTextures")};
  glUseProgram(ui_program);
  const GLint units[kUiTextureSlots] = {0, 1, 2, 3};
  glUniform1iv(uu.textures, kUiTextureSlots, units);
  glUseProgram(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_texture);
  glBindTexture(GL_TEXTURE_2D, white_texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // GL's default minifying filter needs mipmaps, which this texture lacks; without this line it
  // would be incomplete and not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);

  CreateStream(billboards, false);
  // The ui stream is created last because CreateStream leaves its vertex array bound, and the slot
  // attribute below must go into that one. A slot is a byte that is not normalised, so slot 3
  // reaches the shader as 3.0.
  CreateStream(ui, true);
  glGenBuffers(1, &ui_slot_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, ui_slot_vbo);
  SetVertexAttribute(kUiSlotAttribute, 1, GL_UNSIGNED_BYTE, false, 1, 0);
  glBindVertexArray(0);
  glGenBuffers(1, &instance_vbo);
  // Camera-facing geometry is in world space already: where no instance array is bound the
  // per-instance matrices read these identity values.
  for (GLuint column = 0; column < 4; ++column) {
    glVertexAttrib4f(kModelAttribute + column, column == 0, column == 1, column == 2, column == 3);
  }
  for (GLuint column = 0; column < 3; ++column) {
    glVertexAttrib3f(kNormalAttribute + column, column == 0, column == 1, column == 2);
  }
  ready = true;
}

// Records the layout in a new vertex array. The index buffer binding is part of that array, so
// Upload only has to bind the array to reach it. Billboards leave location 1 unused, where mesh
// vertices have their normals.
void GlBackend::Impl::CreateStream(StreamBuffers& s, bool ui_layout) {
  glGenVertexArrays(1, &s.vao);
  glGenBuffers(1, &s.vbo);
  glGenBuffers(1, &s.ibo);
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
  if (ui_layout) {
    const GLsizei stride = sizeof(UiVertex);
    SetVertexAttribute(0, 2, GL_FLOAT, false, stride, offsetof(UiVertex, x));
    SetVertexAttribute(1, 2, GL_FLOAT, false, stride, offsetof(UiVertex, u));
    SetVertexAttribute(2, 4, GL_UNSIGNED_BYTE, true, stride, offsetof(UiVertex, r));
  } else {
    const GLsizei stride = sizeof(BillboardVertex);
    SetVertexAttribute(0, 3, GL_FLOAT, false, stride, offsetof(BillboardVertex, position));
    SetVertexAttribute(2, 2, GL_FLOAT, false, stride, offsetof(BillboardVertex, uv));
    SetVertexAttribute(3, 4, GL_UNSIGNED_BYTE, true, stride, offsetof(BillboardVertex, color));
  }
}

void GlBackend::Impl::Upload(StreamBuffers& s, const void* vertices, size_t vertex_bytes,
                             const void* indices, size_t index_bytes) {
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  // Capacities keep the largest size yet asked for: after an upload of 4000 bytes, one of 1000
  // allocates 4000 again and fills the first 1000.
  s.vbo_capacity = std::max(vertex_bytes, s.vbo_capacity);
  // Re-specifying the store lets the driver keep drawing from the old one.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vbo_capacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertex_bytes), vertices);
  s.ibo_capacity = std::max(index_bytes, s.ibo_capacity);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.ibo_capacity), nullptr,
               GL_STREAM_DRAW);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(index_bytes), indices);
}

void GlBackend::Impl::Release() {
  // The entries hold bare pointers into geometries, so they go first. Deletion needs the context
  // that made these objects to be current; afterwards the names are 0 and the backend is no longer
  // ready.
  meshes.clear();
  for (auto& [hash, g] : geometries) {
    DeleteGeometry(*g);
  }
  geometries.clear();
  glDeleteBuffers(1, &instance_vbo);
  glDeleteBuffers(1, &ui_slot_vbo);
  instance_vbo = ui_slot_vbo = 0;
  ui_slot_capacity = 0;
  instance_capacity = 0;
  for (auto& [key, g] : textures) {
    glDeleteTextures(1, &g.id);
  }
  textures.clear();
  for (StreamBuffers* s : {&billboards, &ui}) {
    glDeleteVertexArrays(1, &s->vao);
    glDeleteBuffers(1, &s->vbo);
    glDeleteBuffers(1, &s->ibo);
    *s = StreamBuffers();
  }
  multisample.Release();
  resolved.Release();
  glDeleteTextures(1, &white_texture);
  glDeleteProgram(surface.id);
  glDeleteProgram(billboard.id);
  glDeleteProgram(ui_program);
  white_texture = surface.id = billboard.id = ui_program = 0;
  ready = false;
}

const GpuGeometry* GlBackend::Impl::MeshFor(const std::shared_ptr<Mesh>& mesh) {
  // Three things call for an upload: a new entry, an address now held by another mesh, and a
  // changed revision. A mesh edited without a new revision keeps its old GPU copy. The result is
  // null for a mesh that is invalid or has no indices, and CollectItems then skips it.
  auto [it, inserted] = meshes.try_emplace(mesh.get());
  GpuMesh& g = it->second;
  if (inserted || !SameOwner(g.owner, mesh) || g.revision != mesh->revision) {
    g.owner = mesh;
    g.revision = mesh->revision;
    UploadMesh(g, *mesh);
  }
  g.last_used = frame;
  return g.geometry;
}

void GlBackend::Impl::UploadMesh(GpuMesh& g, const Mesh& mesh) {
  GpuGeometry* previous = g.geometry;
  g.geometry = nullptr;
  if (!mesh.IsValid()) {
    // MeshFor has stored the revision by now, so an invalid mesh is reported once for a revision
    // and not again in the frames that follow.
    Log::Warning("GL backend: mesh '" + mesh.name + "' is invalid and is not drawn");
  }
  if (mesh.IsValid() && !mesh.indices.empty()) {
    FillScratch(mesh);
    g.geometry = AcquireGeometry(scratch, mesh.indices);
  }
  ReleaseGeometry(previous);  // after the acquisition: an unchanged content stays uploaded
}

void GlBackend::Impl::FillScratch(const Mesh& mesh) {
  const Mesh* source = &mesh;
  Mesh with_normals;
  // Missing normals are computed on a temporary mesh, since the source is const and stays as it
  // is. Missing uvs become (0, 0) and missing colours opaque white, so the vertex layout is the
  // same for meshes with and without them.
  if (mesh.normals.empty()) {
    with_normals.positions = mesh.positions;
    with_normals.indices = mesh.indices;
    with_normals.RecalculateNormals();
  }
  const std::vector<Vector3>& normals = mesh.normals.empty() ? with_normals.normals : mesh.normals;
  scratch.resize(source->positions.size());
  for (size_t i = 0; i < scratch.size(); ++i) {
    MeshVertex& v = scratch[i];
    const Vector3 p = source->positions[i];
    const Vector3 n = normals[i];
    const Vector2 uv = source->uvs.empty() ? Vector2::Zero() : source->uvs[i];
    const Color32 c = source->colors.empty() ? Color32{255, 255, 255, 255} : source->colors[i];
    v = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}, {c.r, c.g, c.b, c.a}};
  }
}

GpuGeometry* GlBackend::Impl::AcquireGeometry(const std::vector<MeshVertex>& vertices,
                                              const std::vector<uint32_t>& indices) {
  // The hash only narrows the search; equal content is confirmed against the kept copies, so a
  // collision leads to a second entry under the same hash and not to a wrong mesh.
  const uint64_t hash = HashBytes(
      indices.data(), indices.size() * sizeof(uint32_t),
      HashBytes(vertices.data(), vertices.size() * sizeof(MeshVertex), 14695981039346656037ull));
  auto [begin, end] = geometries.equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    GpuGeometry& g = *it->second;
    if (g.vertices == vertices && g.indices == indices) {
      g.users++;
      return &g;
    }
  }
  auto owned = std::make_unique<GpuGeometry>();
  GpuGeometry& g = *owned;
  g.hash = hash;
  g.vertices = vertices;
  g.indices = indices;
  g.users = 1;
  g.index_count = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  const GLsizei stride = sizeof(MeshVertex);
  SetVertexAttribute(0, 3, GL_FLOAT, false, stride, offsetof(MeshVertex, position));
  SetVertexAttribute(1, 3, GL_FLOAT, false, stride, offsetof(MeshVertex, normal));
  SetVertexAttribute(2, 2, GL_FLOAT, false, stride, offsetof(MeshVertex, uv));
  SetVertexAttribute(3, 4, GL_UNSIGNED_BYTE, true, stride, offsetof(MeshVertex, color));
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
               vertices.data(), GL_STATIC_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  // The vertex array records instance_vbo as the source of locations 4 to 10. A divisor of 1
  // advances them once for an instance and not for a vertex. DrawPass later refills the same
  // buffer name, so the link holds.
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
  for (GLuint a = kModelAttribute; a < kNormalAttribute + 3; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  PointInstances(0);
  geometries.emplace(hash, std::move(owned));
  return &g;
}

void GlBackend::Impl::ReleaseGeometry(GpuGeometry* geometry) {
  // Accepts null, as UploadMesh passes it for a new entry. While other meshes share the content
  // only the count falls; the last user deletes the GL objects and the map entry, after which the
  // pointer is dead.
  if (!geometry || --geometry->users > 0) {
    return;
  }
  auto [begin, end] = geometries.equal_range(geometry->hash);
  for (auto it = begin; it != end; ++it) {
    if (it->second.get() == geometry) {
      DeleteGeometry(*geometry);
      geometries.erase(it);
      return;
    }
  }
}

void GlBackend::Impl::DeleteGeometry(GpuGeometry& geometry) {
  glDeleteVertexArrays(1, &geometry.vao);
  glDeleteBuffers(1, &geometry.vbo);
  glDeleteBuffers(1, &geometry.ibo);
  geometry.vao = geometry.vbo = geometry.ibo = 0;
}

// Points the bound vertex array's per-instance attributes at `first_instance` of the instance
// stream (bound to GL_ARRAY_BUFFER).
void GlBackend::Impl::PointInstances(uint32_t first_instance) {
  // An Instance is 25 floats, 100 bytes. For first_instance 3 the base is 300; model column 2
  // starts at 300 + 32 = 332 and normal column 1 at 300 + 64 + 12 = 376. The offset is needed
  // because glDrawElementsInstanced takes no first instance.
  const GLsizei stride = sizeof(Instance);
  const size_t base = static_cast<size_t>(first_instance) * sizeof(Instance);
  for (GLuint column = 0; column < 4; ++column) {
    glVertexAttribPointer(kModelAttribute + column, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(Instance, model) +
                                                        column * 4 * sizeof(float)));
  }
  for (GLuint column = 0; column < 3; ++column) {
    glVertexAttribPointer(kNormalAttribute + column, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(Instance, normal) +
                                                        column * 3 * sizeof(float)));
  }
}

// A changed filter is checked apart from the revision, since UploadTexture is what applies it to
// the GL texture. An upload binds its texture on the active unit, so callers bind what they need
// after this call.
GLuint GlBackend::Impl::TextureFor(const std::shared_ptr<Texture>& texture) {
  if (!texture) {
    return white_texture;
  }
  auto [it, inserted] = textures.try_emplace(texture.get());
  GpuTexture& g = it->second;
  if (inserted || !SameOwner(g.owner, texture) || g.revision != texture->revision ||
      g.linear != texture->filter_linear) {
    g.owner = texture;
    g.revision = texture->revision;
    UploadTexture(g, *texture);
  }
  g.last_used = frame;
  return g.valid ? g.id : white_texture;
}

void GlBackend::Impl::UploadTexture(GpuTexture& g, const Texture& texture) {
  // Stored before the checks because TextureFor compares it: an unusable texture could otherwise
  // be tried and reported again whenever it is drawn.
  g.linear = texture.filter_linear;
  if (!texture.IsValid() || texture.width > max_texture_size || texture.height > max_texture_size) {
    Log::Warning("GL backend: a texture of " + std::to_string(texture.width) + "x" +
                 std::to_string(texture.height) + " cannot be used; drawing white");
    g.valid = false;
    return;
  }
  const bool fresh = g.id == 0;
  if (fresh) {
    glGenTextures(1, &g.id);
  }
  glBindTexture(GL_TEXTURE_2D, g.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!fresh && g.valid && g.width == texture.width && g.height == texture.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, texture.pixels.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texture.pixels.data());
  }
  // No mipmap levels are uploaded, so the minifying filter must be one that uses level 0 alone.
  const GLint filter = texture.filter_linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.width = texture.width;
  g.height = texture.height;
  g.valid = true;
}

void GlBackend::Impl::Sweep() {
  // Erasing returns the next entry, so the loop steps forward only when it keeps one. Dropping a
  // mesh entry gives back one use; the GPU geometry stays while other meshes share it.
  for (auto it = meshes.begin(); it != meshes.end();) {
    GpuMesh& g = it->second;
    if (g.owner.expired() || frame - g.last_used > kUnusedFrames) {
      ReleaseGeometry(g.geometry);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    GpuTexture& g = it->second;
    if (g.owner.expired() || frame - g.last_used > kUnusedFrames) {
      glDeleteTextures(1, &g.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

void GlBackend::Impl::ClearPass(const CameraPass& pass) {
  GLbitfield bits = 0;
  if (pass.overlay) {
    bits = GL_DEPTH_BUFFER_BIT;
  } else {
    switch (pass.camera->mClearFlags) {
      case CameraClearFlags::Skybox:
      case CameraClearFlags::SolidColor: {
        const Color c = pass.camera->mBackgroundColor;
        glClearColor(c.r, c.g, c.b, 1.0f);
        bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        break;
      }
      case CameraClearFlags::Depth:
        bits = GL_DEPTH_BUFFER_BIT;
        break;
      case CameraClearFlags::Nothing:
        break;
    }
  }
  if (bits) {
    // Masks apply to glClear as well: with depth writes off, as a transparent draw leaves them,
    // the depth buffer would stay uncleared. The scissor set by DrawPass keeps the clear inside
    // the viewport.
    state.SetDepthWrite(true);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(bits);
    // Alpha stays at the cleared 1 so that screenshots are opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  }
}

void GlBackend::Impl::CollectItems(const CameraPass& pass, const World& world) {
  opaque.clear();
  transparent.clear();
  for (Renderer* renderer : Renderer::AllEnabled()) {
    if (renderer->GetGameObject()->GetWorld() != &world) {
      continue;
    }
    Bounds bounds;
    if (!renderer->GetWorldBounds(bounds) || !pass.Sees(renderer->Layer(), bounds)) {
      continue;
    }
    DrawItem item;
    item.renderer = renderer;
    item.material = &renderer->GetMaterial();
    item.distance_sq = (bounds.center - pass.eye.position).SqrMagnitude();
    std::vector<DrawItem>& list = item.material->IsTransparent() ? transparent : opaque;
    if (const std::shared_ptr<Mesh>& mesh = renderer->GetMesh()) {
      item.mesh = MeshFor(mesh);
      if (!item.mesh) {
        continue;
      }
      // Each copy of an instanced renderer is an item of its own: culled, sorted and batched
      // as a renderer of its own would be.
      for (const Matrix4x4& model : renderer->Instances()) {
        const Bounds copy = TransformBounds(mesh->bounds, model);
        if (pass.Sees(renderer->Layer(), copy)) {
          item.model = model;
          // A negative determinant means an odd number of mirrored axes: scale (-1, 1, 1) gives
          // -1, while (-1, -1, 1) gives 1 and keeps the winding.
          item.mirrored = model.Determinant() < 0.0f;
          item.distance_sq = (copy.center - pass.eye.position).SqrMagnitude();
          list.push_back(item);
        }
      }
      if (!renderer->Instances().empty()) {
        continue;
      }
      item.model = renderer->GetTransform()->LocalToWorldMatrix();
      item.mirrored = item.model.Determinant() < 0.0f;
    } else {
      // Only camera-facing geometry gets this answer, because it alone can switch to the billboard
      // program; meshes keep true and are not split into more batches by it.
      item.fogged = FogReaches(*item.material, bounds, pass.eye.position);
    }
    list.push_back(item);
  }
  // Opaque front to back (less overdraw), transparent back to front.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.distance_sq < b.distance_sq;
  });
  // The stable sort keeps items at equal distance in the order they were collected.
  std::stable_sort(
      transparent.begin(), transparent.end(),
      [](const DrawItem& a, const DrawItem& b) { return a.distance_sq > b.distance_sq; });
}

// Puts `item` into the batch of its look among batches[search_from..], or into a new one.
void GlBackend::Impl::AddToBatch(const DrawItem& item, size_t search_from) {
  for (size_t i = search_from; i < batches.size(); ++i) {
    if (SameBatch(*batches[i].item, item)) {
      batches[i].count++;
      item_batch.push_back(static_cast<uint32_t>(i));
      return;
    }
  }
  Batch& batch = batches.emplace_back();
  batch.item = &item;
  batch.count = 1;
  // An index and not a pointer, since emplace_back may move the batches as they grow. item_batch
  // gets one entry per item in call order, which the filling loop at the end of BuildBatches
  // depends on.
  item_batch.push_back(static_cast<uint32_t>(batches.size() - 1));
}

// Opaque items draw by look in the order each look first appears (depth testing decides what
// shows); transparent ones keep their back-to-front order, except that a run of additive items
// groups by look, since adding light does not depend on its order.
void GlBackend::Impl::BuildBatches() {
  batches.clear();
  item_batch.clear();
  for (const DrawItem& item : opaque) {
    AddToBatch(item, 0);
  }
  // Back to front, additive A, B, A, then alpha C, then additive A gives the batches A with two
  // items, B, C and A again: the last A may not move behind C, because C covers what lies behind
  // it.
  size_t run_start = batches.size();  // the additive run's first batch
  for (const DrawItem& item : transparent) {
    if (IsAdditive(item)) {
      AddToBatch(item, run_start);
      continue;
    }
    // An alpha item may join only the latest batch, which means the item drawn just before it has
    // the same look. It also closes the additive run, so later items cannot slip ahead of it.
    AddToBatch(item, batches.empty() ? 0 : batches.size() - 1);
    run_start = batches.size();
  }
  // Counts become start positions: 3, 1 and 2 items start at 0, 3 and 4. count is set to 0 to
  // serve as the fill position below and ends at its old value.
  uint32_t first = 0;
  for (Batch& batch : batches) {
    batch.first_member = first;
    first += batch.count;
    batch.count = 0;
  }
  members.resize(first);
  // i walks item_batch in the order AddToBatch filled it, so the two lists must be visited in that
  // same order here.
  size_t i = 0;
  for (const std::vector<DrawItem>* list : {&opaque, &transparent}) {
    for (const DrawItem& item : *list) {
      Batch& batch = batches[item_batch[i++]];
      members[batch.first_member + batch.count++] = &item;
    }
  }
}

// The camera-facing triangles and the instance matrices of every batch, in drawing order.
void GlBackend::Impl::FillBatches(const CameraPass& pass) {
  dynamic.Clear();
  instances.clear();
  for (Batch& batch : batches) {
    if (!batch.item->mesh) {
      // The batch's indices are the stretch appended to dynamic while its items build. The draw
      // passes no base vertex, so appended indices have to count from the start of the shared
      // vertex list. Items that append nothing leave index_count 0, and DrawBatch skips the batch.
      batch.first_index = static_cast<uint32_t>(dynamic.indices.size());
      for (uint32_t i = 0; i < batch.count; ++i) {
        members[batch.first_member + i]->renderer->BuildCameraFacing(pass.eye, dynamic);
      }
      batch.index_count = static_cast<uint32_t>(dynamic.indices.size()) - batch.first_index;
      continue;
    }
    batch.first_instance = static_cast<uint32_t>(instances.size());
    batch.index_count = static_cast<uint32_t>(batch.item->mesh->index_count);
    for (uint32_t i = 0; i < batch.count; ++i) {
      const DrawItem* item = members[batch.first_member + i];
      Instance& instance = instances.emplace_back();
      std::memcpy(instance.model, item->model.data(), sizeof(instance.model));
      NormalMatrix(item->model, instance.normal);
    }
  }
}

void GlBackend::Impl::SetPassUniforms(const CameraPass& pass, const World& world) {
  // Uniforms are stored per program, so both get the pass's values. The loop leaves the billboard
  // program bound, and current_program must say so or DrawBatch could skip a needed glUseProgram.
  for (const SurfaceProgram* program : {&surface, &billboard}) {
    glUseProgram(program->id);
    SetPassUniforms(pass, world, program->u);
  }
  current_program = billboard.id;
}

void GlBackend::Impl::SetPassUniforms(const CameraPass& pass, const World& world,
                                      const SurfaceUniforms& u) {
  glUniformMatrix4fv(u.view_projection, 1, GL_FALSE, pass.view_projection.data());
  glUniform3f(u.camera_position, pass.eye.position.x, pass.eye.position.y, pass.eye.position.z);
  const RenderSettings& settings = RenderSettings::Current();
  if (const Light* light = Light::Main(world)) {
    const Vector3 to_light = -light->Direction();
    const Color c = light->mColor * light->mIntensity;
    glUniform3f(u.to_light, to_light.x, to_light.y, to_light.z);
    glUniform3f(u.light_color, c.r, c.g, c.b);
    glUniform3f(u.ambient, light->mAmbientColor.r, light->mAmbientColor.g, light->mAmbientColor.b);
  } else {
    const Color a = settings.mAmbientWithoutLight;
    glUniform3f(u.to_light, 0, 1, 0);
    glUniform3f(u.light_color, 0, 0, 0);
    glUniform3f(u.ambient, a.r, a.g, a.b);
  }
}

void GlBackend::Impl::DrawBatch(const Batch& batch, RenderStats& stats) {
  if (batch.index_count == 0) {
    return;
  }
  const Material& m = *batch.item->material;
  const bool camera_facing = batch.item->mesh == nullptr;
  const bool transparent_surface = m.IsTransparent();
  state.SetBlend(!transparent_surface              ? Blend::Off
                 : m.mBlend == BlendMode::Additive ? Blend::Additive
                                                   : Blend::Alpha);
  // Transparent surfaces are still tested against depth but do not write it, so they do not hide
  // other transparent surfaces drawn after them.
  state.SetDepthWrite(!transparent_surface);
  state.SetCull(!m.mDoubleSided && !camera_facing);

  const SurfaceProgram& program = camera_facing && !batch.item->fogged ? billboard : surface;
  if (current_program != program.id) {
    glUseProgram(program.id);
    current_program = program.id;
  }
  const SurfaceUniforms& u = program.u;
  glBindTexture(GL_TEXTURE_2D, TextureFor(m.mTexture));
  glUniform4f(u.color, m.mColor.r, m.mColor.g, m.mColor.b, m.mColor.a);
  glUniform3f(u.emission, m.mEmissionColor.r, m.mEmissionColor.g, m.mEmissionColor.b);
  // Camera-facing geometry is drawn unlit whatever its material says; its vertex layout has no
  // normal.
  glUniform1f(u.lit, m.mLit && !camera_facing ? 1.0f : 0.0f);

  const RenderSettings& settings = RenderSettings::Current();
  const FogMode fog = m.mFog ? settings.mFogMode : FogMode::Off;
  glUniform4f(u.fog, static_cast<float>(fog), settings.mFogDensity, settings.mFogStart,
              settings.mFogEnd);
  // Additive light fades out in fog rather than turning fog-coloured.
  const Color fog_color =
      transparent_surface && m.mBlend == BlendMode::Additive ? Color::Black() : settings.mFogColor;
  glUniform3f(u.fog_color, fog_color.r, fog_color.g, fog_color.b);

  // Camera-facing items are already merged into one index range, so the item count applies only to
  // meshes. Five instances of a 36-index mesh make 12 * 5 = 60 triangles.
  const auto instance_count = static_cast<GLsizei>(camera_facing ? 1 : batch.count);
  if (camera_facing) {
    glBindVertexArray(billboards.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.index_count), GL_UNSIGNED_INT,
                   IndexOffset(batch.first_index));
  } else {
    state.SetClockwiseFront(!batch.item->mirrored);
    glBindVertexArray(batch.item->mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    PointInstances(batch.first_instance);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(batch.index_count), GL_UNSIGNED_INT,
                            IndexOffset(0), instance_count);
  }
  stats.draw_calls++;
  stats.triangles += static_cast<int>(batch.index_count / 3) * instance_count;
}

void GlBackend::Impl::DrawPass(const CameraPass& pass, const World& world, RenderStats& stats) {
  GLint x, y;
  GLsizei w, h;
  // The scissor matches the viewport because glClear ignores the viewport; without it a base
  // camera on half the screen would clear the other half too.
  ClampRect(pass.viewport, width, height, x, y, w, h);
  glViewport(x, y, w, h);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  ClearPass(pass);

  CollectItems(pass, world);
  BuildBatches();
  FillBatches(pass);
  if (!dynamic.indices.empty()) {
    Upload(billboards, dynamic.vertices.data(), dynamic.vertices.size() * sizeof(BillboardVertex),
           dynamic.indices.data(), dynamic.indices.size() * sizeof(uint32_t));
  }
  if (!instances.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const size_t bytes = instances.size() * sizeof(Instance);
    instance_capacity = std::max(bytes, instance_capacity);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
  }
  SetPassUniforms(pass, world);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0);
  for (const Batch& batch : batches) {
    DrawBatch(batch, stats);
  }
  state.SetClockwiseFront(true);
  stats.camera_passes++;
}

void GlBackend::Impl::DrawUi(const std::vector<UiDrawList>& lists, int w, int h,
                             RenderStats& stats) {
  if (lists.empty()) {
    return;
  }
  glViewport(0, 0, w, h);
  // The UI covers the full target in list order, so the last camera's viewport, scissor and depth
  // test must not limit it.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  state.SetDepthWrite(false);
  state.SetCull(false);
  state.SetBlend(Blend::Alpha);
  glUseProgram(ui_program);
  // Maps pixels to clip space with the origin at the bottom left: on a width of 800, x 200 becomes
  // -0.5.
  const Matrix4x4 projection =
      Matrix4x4::Ortho(0, static_cast<float>(w), 0, static_cast<float>(h), -1, 1);
  glUniformMatrix4fv(uu.projection, 1, GL_FALSE, projection.data());
  glActiveTexture(GL_TEXTURE0);
  bool scissor = false;
  for (const UiDrawList& list : lists) {
    if (list.vertices.empty() || list.indices.empty() || list.commands.empty()) {
      continue;
    }
    if (!IndicesInRange(list)) {
      WarnOnce(warned_ui_indices, "GL backend: a UI draw list indexes past its vertices");
      continue;
    }
    Upload(ui, list.vertices.data(), list.vertices.size() * sizeof(UiVertex), list.indices.data(),
           list.indices.size() * sizeof(uint32_t));
    GroupUi(list, w, h);
    // The slots are a separate stream, since they come from the grouping and not from the list's
    // vertices. Init pointed the attribute at this buffer, so only its data is renewed.
    glBindBuffer(GL_ARRAY_BUFFER, ui_slot_vbo);
    ui_slot_capacity = std::max(ui_slots.size(), ui_slot_capacity);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_slot_capacity), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ui_slots.size()), ui_slots.data());
    for (const UiGroup& group : ui_groups) {
      if (group.has_clip) {
        GLint cx, cy;
        GLsizei cw, ch;
        ClampRect(group.clip, w, h, cx, cy, cw, ch);
        if (!scissor) {
          glEnable(GL_SCISSOR_TEST);
          scissor = true;
        }
        glScissor(cx, cy, cw, ch);
      } else if (scissor) {
        glDisable(GL_SCISSOR_TEST);
        scissor = false;
      }
      for (int slot = 0; slot < group.texture_count; ++slot) {
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, group.textures[slot]);
      }
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(group.index_count), GL_UNSIGNED_INT,
                     IndexOffset(group.first_index));
      stats.draw_calls++;
      stats.ui_commands++;
      stats.triangles += static_cast<int>(group.index_count / 3);
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
}

void GlBackend::Impl::GroupUi(const UiDrawList& list, int w, int h) {
  ui_groups.clear();
  ui_slots.assign(list.vertices.size(), 0);
  // A vertex used by commands of different textures keeps every command apart.
  ui_owner.assign(list.vertices.size(), -1);
  // A vertex has room for one slot. If commands with different textures share a vertex, merging
  // them could ask for two slots at once; with shared set, commands stay in groups of their own,
  // where slot 0 is right for the vertices they use.
  bool shared = false;
  const size_t index_total = list.indices.size();
  for (size_t c = 0; c < list.commands.size() && !shared; ++c) {
    const UiDrawCommand& cmd = list.commands[c];
    // Subtracting avoids a sum that could wrap: first 10 and count 4294967290 add up to 4 in 32
    // bits, which would pass a plain comparison.
    if (cmd.first_index > index_total || cmd.index_count > index_total - cmd.first_index) {
      continue;
    }
    for (uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; ++i) {
      int32_t& owner = ui_owner[list.indices[i]];
      if (owner < 0) {
        owner = static_cast<int32_t>(c);
      } else if (list.commands[owner].texture != cmd.texture) {
        shared = true;
        break;
      }
    }
  }
  for (const UiDrawCommand& cmd : list.commands) {
    if (cmd.index_count == 0) {
      continue;
    }
    if (cmd.first_index > index_total || cmd.index_count > index_total - cmd.first_index) {
      WarnOnce(warned_ui_range, "GL backend: a UI draw command runs past its index list");
      continue;
    }
    if (cmd.has_clip) {
      GLint cx, cy;
      GLsizei cw, ch;
      ClampRect(cmd.clip, w, h, cx, cy, cw, ch);
      // Nothing would show, so the command is dropped. Its indices leave a gap, and a command
      // after the gap starts a new group, as a group must be one unbroken index range.
      if (cw == 0 || ch == 0) {
        continue;
      }
    }
    const GLuint texture = TextureFor(cmd.texture);
    UiGroup* group = ui_groups.empty() ? nullptr : &ui_groups.back();
    int slot = -1;
    // Commands join only the latest group, which keeps the drawing order. Textures A, B, A with
    // one clip and adjoining indices become a single group with textures A and B and slots 0, 1,
    // 0.
    if (group && !shared && group->has_clip == cmd.has_clip &&
        (!cmd.has_clip || group->clip == cmd.clip) &&
        group->first_index + group->index_count == cmd.first_index) {
      GLuint* end = group->textures + group->texture_count;
      GLuint* found = std::find(group->textures, end, texture);
      if (found != end) {
        slot = static_cast<int>(found - group->textures);
      } else if (group->texture_count < kUiTextureSlots) {
        slot = group->texture_count++;
        group->textures[slot] = texture;
      }
    }
    // Reached when the command may not join, or when a fifth texture finds the four slots taken.
    if (slot < 0) {
      group = &ui_groups.emplace_back();
      group->first_index = cmd.first_index;
      group->has_clip = cmd.has_clip;
      group->clip = cmd.clip;
      group->texture_count = 1;
      group->textures[0] = texture;
      slot = 0;
    }
    group->index_count += cmd.index_count;
    for (uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; ++i) {
      ui_slots[list.indices[i]] = static_cast<uint8_t>(slot);
    }
  }
}

GlBackend::GlBackend(GlApi api) : mImpl(std::make_unique<Impl>(api)) {
  mImpl->Init();
}

// Deletes GL objects, so the context has to be current; EglOffscreen makes it so before resetting
// the backend.
GlBackend::~GlBackend() {
  mImpl->Release();
}

bool GlBackend::IsReady() const {
  return mImpl->ready;
}

GlApi GlBackend::Api() const {
  return mImpl->api;
}

void GlBackend::SetTarget(unsigned framebuffer, int width, int height) {
  // Whether the colour is RGBA8 is asked once for a framebuffer and forgotten when another is set.
  // A size of 0 makes RenderFrame and ReadPixels follow Screen.
  if (framebuffer != mImpl->framebuffer) {
    mImpl->target_rgba8 = -1;
  }
  mImpl->framebuffer = framebuffer;
  mImpl->target_width = width;
  mImpl->target_height = height;
}

// Takes effect in the next RenderFrame. Values below 1 count as 1, which means off.
void GlBackend::SetMultisampling(int samples) {
  mImpl->samples = std::max(samples, 1);
}

// Tells what the buffer holds, not what was asked for, so a request shows up only after a frame
// has created the buffer.
int GlBackend::Multisampling() const {
  return std::max(mImpl->multisample.Samples(), 1);
}

int GlBackend::CachedMeshCount() const {
  return static_cast<int>(mImpl->meshes.size());
}

int GlBackend::CachedTextureCount() const {
  return static_cast<int>(mImpl->textures.size());
}

void GlBackend::RenderFrame(World& world, const std::vector<UiDrawList>& ui) {
  Impl& d = *mImpl;
  d.frame++;
  mStats = {};
  const bool sized = d.target_width > 0 && d.target_height > 0;
  d.width = sized ? d.target_width : Screen::width();
  d.height = sized ? d.target_height : Screen::height();
  if (d.samples <= 1) {
    // Switched off: the buffers go, and Multisampling() says 1 again.
    d.multisample.Release();
    d.resolved.Release();
  }
  // If the multisampled buffer cannot be made, the frame is drawn straight onto the target.
  const bool multisampled =
      d.ready && d.samples > 1 && d.multisample.Ensure(d.samples, d.width, d.height);
  glBindFramebuffer(GL_FRAMEBUFFER, multisampled ? d.multisample.Framebuffer() : d.framebuffer);
  d.state.Invalidate();
  d.state.SetClockwiseFront(true);
  glCullFace(GL_BACK);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, d.width, d.height);
  // Clears the full target, so parts that no camera covers are opaque black. The masks are opened
  // first because they would limit the clear.
  d.state.SetDepthWrite(true);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // Placed after the clear, so a backend without its shaders shows black and not old contents.
  if (!d.ready) {
    return;
  }

  BuildCameraPasses(world, d.width, d.height, d.passes);
  for (const CameraPass& pass : d.passes) {
    d.DrawPass(pass, world, mStats);
  }
  d.DrawUi(ui, d.width, d.height, mStats);
  // Comes after the last draw, since items and batches hold bare pointers to geometry that a sweep
  // may delete.
  if (d.frame % kSweepInterval == 0) {
    d.Sweep();
  }
  glBindVertexArray(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (multisampled) {
    d.ResolveMultisample();
  }
}

// The samples may only be averaged onto a buffer of their own format (GL ES, and desktop GL
// before 4.4); a target of another one (a window's RGB565 or RGB888 surface) gets them through a
// single-sampled RGBA8 buffer, whose plain copy may convert.
void GlBackend::Impl::ResolveMultisample() {
  if (target_rgba8 < 0) {
    target_rgba8 = RenderTarget::HoldsRgba8(framebuffer, api == GlApi::Gles30) ? 1 : 0;
  }
  if (target_rgba8 == 1) {
    multisample.ResolveTo(framebuffer);
  } else if (resolved.Ensure(0, width, height)) {
    multisample.ResolveTo(resolved.Framebuffer());
    resolved.ResolveTo(framebuffer);
  } else {
    if (!warned_multisample) {
      warned_multisample = true;
      Log::Warning("render: no single-sampled buffer for the samples; resolving onto the target");
    }
    multisample.ResolveTo(framebuffer);
  }
}

void GlBackend::Finish() {
  glFinish();
}

bool GlBackend::ReadPixels(Texture& out) {
  const Impl& d = *mImpl;
  const bool sized = d.target_width > 0 && d.target_height > 0;
  const int w = sized ? d.target_width : Screen::width();
  const int h = sized ? d.target_height : Screen::height();
  // Drops errors left by earlier calls, so that the check at the end speaks for this read alone.
  // The limit of 16 prevents an endless loop where GL keeps reporting an error, as with a lost
  // context.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The target holds the resolved picture; glReadPixels cannot read a multisampled buffer.
  glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
  out.width = w;
  out.height = h;
  // Four bytes a pixel, widened before multiplying: 640 x 480 needs 1,228,800. Rows come bottom
  // first and, with the pack alignment of 1, without gaps.
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  out.Touch();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace Engine
