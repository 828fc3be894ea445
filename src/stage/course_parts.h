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

}  // namespace Game::Stage
