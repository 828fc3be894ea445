/*
 * Creates child objects and gives them renderers, cutting large meshes into separately drawn
 * chunks.
 */
#include "stage/course_parts.h"

#include "engine/core/game_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace Game::Stage {

using Engine::GameObject;

GameObject* Child(const char* name, Engine::Transform* parent, int layer) {
  GameObject* go = GameObject::Create(name, parent);
  go->SetLayer(layer);
  return go;
}

Engine::MeshRenderer* AddMesh(GameObject* go, std::shared_ptr<Engine::Mesh> mesh,
                              std::shared_ptr<Engine::Material> material) {
  auto* renderer = go->AddComponent<Engine::MeshRenderer>();
  renderer->mMesh = std::move(mesh);
  renderer->mMaterial = std::move(material);
  return renderer;
}

void AddChunkedMesh(GameObject* go, const Engine::Mesh& mesh,
                    const std::shared_ptr<Engine::Material>& material, float cell) {
  // Each piece needs its own object because the renderer holds a single mesh. The layer is passed
  // on explicitly, since Child would otherwise use the default one, while the material is shared
  // by the chunks.
  for (auto& piece : Engine::Mesh::SplitXZ(mesh, cell)) {
    AddMesh(Child("Chunk", go->GetTransform(), go->Layer()), std::move(piece), material);
  }
}

}  // namespace Game::Stage
