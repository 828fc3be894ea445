// The pooled HUD markers placed over world objects by Game::WorldInfo:
// "TargetIcon" (mission targets and the core), "EnemyIcon" (every other
// enemy), "LockonIcon" (an enemy a homing missile is chasing) and
// "AllyInfo" (an ally ghost's name). Each is a
// full-size layer over the world-info root with a centred "Root" that the
// marker moves over its target. Also the minimap's chip, "MinimapChip".
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "mission/game_view.h"
#include "mission/hud_sprites.h"
#include "mission/world_info.h"
#include "stage/minimap.h"
#include "ui/image_base.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Game {

namespace {

namespace Style = App::UI::Style;
using Engine::Color;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;
using Hud::Icon;

constexpr Color kTargetRed{1.0f, 0.27f, 0.22f, 0.95f};
constexpr Color kEnemyOrange{1.0f, 0.58f, 0.12f, 0.9f};
// The lock-on reticle sits on red targets and red fighters: amber keeps it readable there.
constexpr Color kLockonAmber{1.0f, 0.84f, 0.18f, 1.0f};
constexpr Color kAllyBlue{0.55f, 0.82f, 1.0f, 0.95f};
constexpr float kLockonTurnSec = 1.2f;  // one turn of the reticle

// The marker's object (inactive until finished) and its moving root.
WorldInfo* AddMarker(const char* name, Transform* parent, Vector2 size, RectTransform*& root) {
  GameObject* go = GameObject::Create<RectTransform>(name, parent);
  go->SetActive(false);
  static_cast<RectTransform*>(go->GetTransform())->SetFullStretch();
  root = Style::AddCentred("Root", go->GetTransform(), {0, 0}, size);
  auto* info = go->AddComponent<WorldInfo>();
  info->root = root;
  return info;
}

void AddPart(WorldInfo* info, RectTransform* root, const char* name, Vector2 size, Icon icon,
             Color color) {
  auto* rect = Style::AddCentred(name, root, {0, 0}, size);
  info->images.emplace_back(Hud::AddIcon(rect, icon, color));
}

GameObject* BuildTargetIcon(Transform* parent) {
  RectTransform* root = nullptr;
  WorldInfo* info = AddMarker("TargetIcon", parent, {64, 64}, root);
  AddPart(info, root, "Brackets", {64, 64}, Icon::Brackets, kTargetRed);
  AddPart(info, root, "Diamond", {30, 30}, Icon::Diamond, kTargetRed);
  info->GetGameObject()->SetActive(true);
  return info->GetGameObject();
}

GameObject* BuildEnemyIcon(Transform* parent) {
  RectTransform* root = nullptr;
  WorldInfo* info = AddMarker("EnemyIcon", parent, {28, 28}, root);
  AddPart(info, root, "Diamond", {28, 28}, Icon::Diamond, kEnemyOrange);
  AddPart(info, root, "Dot", {8, 8}, Icon::Disc, kEnemyOrange);
  info->GetGameObject()->SetActive(true);
  return info->GetGameObject();
}

GameObject* BuildLockonIcon(Transform* parent) {
  RectTransform* root = nullptr;
  WorldInfo* info = AddMarker("LockonIcon", parent, {88, 88}, root);
  auto* reticle = Style::AddCentred("Reticle", root, {0, 0}, {88, 88});
  info->images.emplace_back(Hud::AddIcon(reticle, Icon::Reticle, kLockonAmber));
  AddPart(info, root, "Brackets", {52, 52}, Icon::Brackets, kLockonAmber);

  // The reticle turns while the lock holds.
  auto* anim = reticle->GetGameObject()->AddComponent<Engine::Animator>();
  Engine::AnimatorState& spin = anim->AddState("spin", kLockonTurnSec);
  spin.loop = true;
  spin.tweens.push_back(
      Engine::Tween::RotationZ(reticle, 0, -360, 0, kLockonTurnSec, Engine::Ease::Linear));
  anim->mDefaultState = "spin";
  anim->mUseUnscaledTime = false;
  info->GetGameObject()->SetActive(true);
  return info->GetGameObject();
}

// The ghost's name over a small chevron pointing at the ship.
GameObject* BuildAllyInfo(Transform* parent) {
  RectTransform* root = nullptr;
  WorldInfo* info = AddMarker("AllyInfo", parent, {200, 56}, root);
  auto* chevron = Style::AddCentred("Chevron", root, {0, -16}, {18, 18});
  info->images.emplace_back(Hud::AddIcon(chevron, Icon::Diamond, kAllyBlue));
  auto* label = Style::AddCentred("Name", root, {0, 8}, {200, 30});
  Style::TextStyle style;
  style.size = 22;
  style.color = kAllyBlue;
  style.bold = true;
  info->text_objs.emplace_back(Style::AddText(label, style));
  info->GetGameObject()->SetActive(true);
  return info->GetGameObject();
}

// A minimap chip: one white picture per chip type, tinted by its set-up.
GameObject* BuildMinimapChip(Transform* parent) {
  auto* rect = Style::AddCentred("MinimapChip", parent, {0, 0}, {12, 12});
  GameObject* go = rect->GetGameObject();
  go->SetActive(false);
  auto* image = Hud::AddIcon(rect, Icon::Disc, Engine::Color{1, 1, 1, 1});
  auto* pictures = go->AddComponent<App::UI::ImageBase>();
  pictures->mImage = image;
  // In the order of Stage::MinimapChip::Type.
  for (Icon icon : {Icon::Disc, Icon::Square, Icon::GoalArrow, Icon::Star}) {
    pictures->mSprites.push_back(Hud::IconSprite(icon));
  }
  go->AddComponent<Stage::MinimapChip>()->mImage = pictures;
  go->SetActive(true);
  return go;
}

}  // namespace

void RegisterMarkerTemplates() {
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate("TargetIcon", BuildTargetIcon);
  store.RegisterTemplate("EnemyIcon", BuildEnemyIcon);
  store.RegisterTemplate("LockonIcon", BuildLockonIcon);
  store.RegisterTemplate("AllyInfo", BuildAllyInfo);
  store.RegisterTemplate(Stage::MinimapChip::kAddress, BuildMinimapChip);
}

}  // namespace Game
