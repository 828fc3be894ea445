#pragma once

#include <vector>

#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace Engine {
class RectTransform;
class Transform;
}  // namespace Engine
namespace App::UI {
class ButtonFull;
class Mask;
class TextBase;
}  // namespace App::UI

namespace App::Scene::CommonDialog {

class ViewBase;

// The pieces every dialog template is built from, on the 540x960 design
// canvas: the root with its own canvas (inactive until the template is
// done), the dim tap-outside mask, the centred panel, the title row, the
// description area, two button slots and the entry/out animations.
namespace Template {

Engine::RectTransform* AddRoot(const char* name, Engine::Transform* parent);
UI::Mask* AddMask(Engine::RectTransform* root);
Engine::RectTransform* AddPanel(Engine::RectTransform* root, Engine::Vector2 size);
// `top`: the row's centre below the panel's top edge.
UI::TextBase* AddTitle(Engine::RectTransform* panel, float top);
// Fills the panel between `top` and `bottom` (from its edges).
UI::TextBase* AddDesc(Engine::RectTransform* panel, float top, float bottom);
std::vector<Engine::Ref<UI::ButtonFull>> AddButtons(Engine::RectTransform* panel);
void AddAnimations(Engine::RectTransform* root, Engine::RectTransform* panel, ViewBase* view);

}  // namespace Template

}  // namespace App::Scene::CommonDialog
