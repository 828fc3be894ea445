/*
 * Places chips on a map that turns with a reference object. A mark enters through AddChipFor,
 * which creates its chip and may make its object the reference. From then on each chip's Tick
 * writes its offset and heading, while the map's LateUpdate rolls the chip root. The two share
 * RotateStandard, and without it neither moves.
 */
#include "stage/minimap.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/math/quaternion.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "resources/loader.h"
#include "ui/image_base.h"

namespace Game::Stage {

namespace {

// fmod keeps the sign, so negative angles need a full turn added: -90 becomes 270, and 450 becomes
// 90.
float Yaw(const Engine::Transform* t) {
  const float yaw = std::fmod(t->EulerAngles().y, 360.0f);
  return yaw < 0 ? yaw + 360.0f : yaw;
}

Engine::Quaternion Roll(float degrees) {
  return Engine::Quaternion::Euler(0, 0, degrees);
}

}  // namespace

// ---- MinimapChip -------------------------------------------------------------

MinimapChip* MinimapChip::Create(Engine::Transform* root, Engine::Transform* target, Type type,
                                 float scale, Engine::Color color, Minimap* minimap) {
  if (!root || !target) {
    return nullptr;
  }
  Engine::GameObject* go = App::Loader::Manager::InstantiateNow(kAddress, root, {});
  MinimapChip* chip = go ? go->GetComponent<MinimapChip>() : nullptr;
  // An instance without the chip component is destroyed here, or it would stay under root with
  // nothing to remove it.
  if (!chip) {
    if (go) {
      Engine::Destroy(go);
    }
    return nullptr;
  }
  chip->Setup(target, type, scale, color, minimap);
  return chip;
}

void MinimapChip::Setup(Engine::Transform* target, Type type, float scale, Engine::Color color,
                        Minimap* minimap) {
  mTarget = target;
  mMinimap = minimap;
  mPos = Engine::Vector3::Zero();
  if (App::UI::ImageBase* image = mImage.Get()) {
    image->Setup(static_cast<int>(type));
    if (Engine::Image* picture = image->Image()) {
      picture->mColor = color;
    }
  }
  GetTransform()->SetLocalScale({scale, scale, scale});
}

void MinimapChip::LateUpdate() {
  Tick();
}

void MinimapChip::Tick() {
  Minimap* minimap = mMinimap.Get();
  if (!minimap || !minimap->RotateStandard) {
    return;  // nothing moves while the map has no reference (the map turns itself)
  }
  const Engine::Transform* target = mTarget.Get();
  if (!target || !target->GetGameObject()->ActiveInHierarchy()) {
    Engine::Destroy(GetGameObject());
    return;
  }

  // Ground-plane offset from the reference; height is ignored.
  const Engine::Transform* reference = minimap->RotateStandard.Get();
  const Engine::Vector3 from = reference->Position();
  const Engine::Vector3 to = target->Position();
  // World x and z become map x and y. The offset is not turned here, because the chip root's roll
  // does that for all chips.
  mPos = {to.x - from.x, to.z - from.z, 0};
  const Engine::Vector3 local = mPos * minimap->Scale();
  if (auto* rect = dynamic_cast<Engine::RectTransform*>(GetTransform())) {
    rect->SetLayoutLocalPosition(local);
  } else {
    GetTransform()->SetLocalPosition(local);
  }

  // Heading relative to the reference: the same heading points up.
  const float relative = Yaw(target) - minimap->ReferenceYaw();
  const Engine::Transform* map_parent = minimap->mChipRoot ? minimap->mChipRoot->Parent() : nullptr;
  // Starts from the rotation of the chip root's parent, which leaves out the root's own roll.
  // Setting the world rotation keeps that roll from being counted twice. With the reference at 90
  // and the target at 120, the chip is rolled by -30.
  const Engine::Quaternion base =
      map_parent ? map_parent->Rotation() : Engine::Quaternion::Identity();
  GetTransform()->SetRotation(base * Roll(-relative));
}

// ---- Minimap -----------------------------------------------------------------

MinimapChip* Minimap::AddChip(Engine::Transform* target, MinimapChip::Type type, float scale,
                              Engine::Color color) {
  Engine::Transform* root = mChipRoot ? mChipRoot.Get() : GetTransform();
  return MinimapChip::Create(root, target, type, scale, color, this);
}

Engine::Behaviour* Minimap::AddChipFor(const App::U3D::MinimapMark& mark) {
  Engine::Transform* target = mark.GetTransform();
  MinimapChip* chip = AddChip(target, mark.mType, mark.mScale, mark.mColor);
  // Runs even when no chip could be created, so the map still gets its reference. A later mark
  // that asks for it replaces an earlier one.
  if (mark.mIsRotateStandard) {
    RotateStandard = target;
  }
  return chip;
}

MinimapChip* Minimap::ChipOf(const App::U3D::MinimapMark& mark) {
  return dynamic_cast<MinimapChip*>(mark.Chip());
}

float Minimap::ReferenceYaw() const {
  return RotateStandard ? Yaw(RotateStandard.Get()) : 0.0f;
}

bool Minimap::UpdateRotation() {
  if (!RotateStandard) {
    return false;
  }
  if (Engine::Transform* root = mChipRoot.Get()) {
    // With the reference heading 90, towards +x, an object 10 units ahead has the offset (10, 0),
    // and the roll of 90 brings it to (0, 10), straight up.
    root->SetLocalRotation(Roll(ReferenceYaw()));
  }
  return true;
}

void Minimap::LateUpdate() {
  UpdateRotation();
}

}  // namespace Game::Stage
