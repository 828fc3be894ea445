/*
 * Keeps two lists for a course, the generated enemies and the targets, and turns changes in the
 * second into HUD counts, radio lines and the all-down signal. Awake publishes the instance that
 * Current returns, Start installs the debug kill and the living-target count, and OnDestroy takes
 * both back. Enemies enter through AddEnemy and leave through RemoveEnemy. DestroyAllTargets deals
 * damage but edits neither list itself.
 */
#include "enemies/enemy_manager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/manager.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "online/achieve_data.h"
#include "online/analytics.h"
#include "resources/text_manager.h"
#include "ships/ship_services.h"

namespace Game {

namespace {

constexpr const char* kDestroyTargetKey = "ope_destroy_target";
constexpr float kDestroyTargetSec = 3.0f;

// Removes `e` from `list`; false when it was not there.
bool Erase(std::vector<Engine::Ref<EnemyBase>>& list, const EnemyBase* e) {
  // Matches by address and stops at the first hit, which is enough because AddEnemy refuses
  // duplicates.
  auto it = std::find_if(list.begin(), list.end(),
                         [e](const Engine::Ref<EnemyBase>& r) { return r.Get() == e; });
  if (it == list.end()) {
    return false;
  }
  list.erase(it);
  return true;
}

bool Contains(const std::vector<Engine::Ref<EnemyBase>>& list, const EnemyBase* e) {
  return std::any_of(list.begin(), list.end(),
                     [e](const Engine::Ref<EnemyBase>& r) { return r.Get() == e; });
}

std::string DestroyTargetText(int left) {
  const App::Manager* hub = App::Manager::Instance();
  if (hub && hub->Text()) {
    return hub->Text()->Format(kDestroyTargetKey, left);
  }
  // Without a manager or text table the raw key is shown, as "#ope_destroy_target", so the line is
  // not blank.
  return std::string("#") + kDestroyTargetKey;
}

}  // namespace

EnemyManager* EnemyManager::mCurrent = nullptr;

EnemyManager* EnemyManager::Current() {
  return mCurrent;
}

void EnemyManager::Awake() {
  mCurrent = this;
}

void EnemyManager::Start() {
  // Both callbacks can outlive this object, so they hold a Ref and test it on every call; a dead
  // manager reports 0 targets.
  Engine::Ref<EnemyManager> self(this);
  App::Command::AddCmd(
      kAllTargetDestroy,
      [self](const App::Command::Value&) {
        if (self) {
          self->DestroyAllTargets();
        }
      },
      std::nullopt, false, "#debug_help_alltargetdestroy");
  Enemies::SetTargetsLeft([self] { return self ? self->TargetNum() : 0; });
}

void EnemyManager::OnDestroy() {
  if (mCurrent != this && mCurrent) {
    return;  // a newer course's manager owns the hooks now
  }
  mCurrent = nullptr;
  if (App::Manager* hub = App::Manager::Instance(); hub && hub->DebugUI()) {
    hub->DebugUI()->CommandDics.erase(kAllTargetDestroy);
  }
  Enemies::SetTargetsLeft(nullptr);
}

void EnemyManager::DestroyAllTargets() {
  // Works on a copy, since a death that reaches RemoveEnemy erases from mTargets and would
  // invalidate the loop. The null test covers a target that went away during an earlier hit.
  const std::vector<Engine::Ref<EnemyBase>> targets = mTargets;
  for (const auto& target : targets) {
    if (target) {
      target->Damage(0.0f, nullptr, true);
    }
  }
}

void EnemyManager::AddEnemy(EnemyBase* e) {
  if (!e) {
    return;
  }
  // The generated check comes first, so a generated enemy does not enter mTargets even if it is
  // also a target.
  if (e->IsGenerated()) {
    if (!Contains(mGeneratedEnemies, e)) {
      mGeneratedEnemies.emplace_back(e);
    }
    return;
  }
  if (!e->IsTarget() || Contains(mTargets, e)) {
    return;
  }
  mTargets.emplace_back(e);
  // The maximum follows the list size at each addition, so the HUD shows equal numbers here, such
  // as 3 of 3.
  mTargetMax = TargetNum();
  Enemies::ShowTargetCount(TargetNum(), mTargetMax);
}

void EnemyManager::RemoveEnemy(EnemyBase* e, bool is_shot_from_player) {
  if (!e) {
    return;
  }
  if (e->IsGenerated()) {
    Erase(mGeneratedEnemies, e);
  }
  if (is_shot_from_player && !e->IsTarget()) {
    App::Scene::Achieve::AchieveData::AddEach({"enemy10", "enemy100", "enemy500", "enemy1000"}, 1);
  }
  // Erase fails on a repeated removal, which keeps one target from being announced twice.
  if (!e->IsTarget() || !Erase(mTargets, e)) {
    return;
  }

  // With three targets, the first loss gives left 2 and logs "2/3"; the last gives 0, skips the
  // radio line and ends in OnAllTargetsDown.
  const int left = TargetNum();
  Enemies::ShowTargetCount(left, mTargetMax);
  Analytics::SetEvent("game_ingame_destroy_target", "count",
                      std::to_string(left) + "/" + std::to_string(mTargetMax));
  if (left > 0) {
    Ships::TalkOperator(DestroyTargetText(left), App::UI::RadioPriority::Low, kDestroyTargetSec,
                        kDestroyTargetKey, true);
    return;
  }

  Enemies::OnAllTargetsDown();
}

void EnemyManager::RemoveAllGeneratedEnemy() {
  // Empty refs are skipped, then dropped with the rest by the clear.
  for (const auto& enemy : mGeneratedEnemies) {
    if (enemy) {
      Engine::Destroy(enemy->GetGameObject());
    }
  }
  mGeneratedEnemies.clear();
}

EnemyBase* EnemyManager::GetNearestTarget(Engine::Vector3 pos) const {
  EnemyBase* nearest = nullptr;
  // Compares squared distances, which order the same as real ones without a root: 3 and 4 units
  // become 9 and 16. A tie keeps the earlier target, and no living target gives null.
  float best = std::numeric_limits<float>::max();
  for (const auto& target : mTargets) {
    EnemyBase* e = target.Get();
    if (!e) {
      continue;
    }
    const float d = (e->GetTransform()->Position() - pos).SqrMagnitude();
    if (d < best) {
      best = d;
      nearest = e;
    }
  }
  return nearest;
}

}  // namespace Game
