#pragma once

#include <memory>

#include "core/layers.h"

namespace Engine {
class GameObject;
class Material;
class MeshRenderer;
class Transform;
struct Mesh;
}  // namespace Engine

// Object helpers the course builders share.
namespace Game::Stage {

// A new object named `name` under `parent` on `layer`.
Engine::GameObject* Child(const char* name, Engine::Transform* parent, int layer = Layer::kDefault);
// Gives `go` a renderer drawing `mesh` with `material`.
Engine::MeshRenderer* AddMesh(Engine::GameObject* go, std::shared_ptr<Engine::Mesh> mesh,
                              std::shared_ptr<Engine::Material> material);
// Draws a big `mesh` under `go` in pieces of `cell` x `cell` units (children named "Chunk"
// on go's layer), so that only the pieces in view are drawn.
void AddChunkedMesh(Engine::GameObject* go, const Engine::Mesh& mesh,
                    const std::shared_ptr<Engine::Material>& material, float cell);

}  // namespace Game::Stage
