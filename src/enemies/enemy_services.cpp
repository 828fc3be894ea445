/*
 * Forwards calls from the enemies to hooks that the mission installs, so enemy code needs no
 * direct link to it. Every call looks up the one installed Services object afresh and tests the
 * hook before use, because calling an empty std::function throws. Calls without a result do
 * nothing when their hook is unset, and the others return a neutral answer.
 */
#include "enemies/enemy_services.h"

#include "core/installed.h"

namespace Game::Enemies {
void InstallServices(Services services) {
  // Replaces the whole set, so a hook left empty in the new set is unset even if the old one had
  // it.
  App::Installed<Services>() = std::move(services);
}

int MissionLevel() {
  const auto& hook = App::Installed<Services>().missionLevel;
  return hook ? hook() : 1;
}

bool IsInGame() {
  const auto& hook = App::Installed<Services>().isInGame;
  // An unset hook short-circuits to false.
  return hook && hook();
}

void AddScore(int score, int defeats) {
  if (const auto& hook = App::Installed<Services>().addScore) {
    hook(score, defeats);
  }
}

void AddAllyDefeat(const std::string& ally_id) {
  if (const auto& hook = App::Installed<Services>().addAllyDefeat) {
    hook(ally_id);
  }
}

void ShakeTarget(float scale) {
  if (const auto& hook = App::Installed<Services>().shakeTarget) {
    hook(scale);
  }
}

void ShowTargetCount(int left, int max) {
  if (const auto& hook = App::Installed<Services>().showTargetCount) {
    hook(left, max);
  }
}

void SetTargetsLeft(std::function<int()> count) {
  if (const auto& hook = App::Installed<Services>().setTargetsLeft) {
    // An empty count is passed on rather than dropped, since that is how EnemyManager withdraws
    // its callback in OnDestroy.
    hook(std::move(count));
  }
}

void OnAllTargetsDown() {
  if (const auto& hook = App::Installed<Services>().onAllTargetsDown) {
    hook();
  }
}

bool ShowLockonTutorial(Engine::Vector3 pos) {
  const auto& hook = App::Installed<Services>().showLockonTutorial;
  return hook && hook(pos);
}

float GroundHeight(Engine::Vector3 pos, float fallback) {
  const auto& hook = App::Installed<Services>().groundHeight;
  // The hook also receives the fallback, so it has a value to return where it finds no ground.
  return hook ? hook(pos, fallback) : fallback;
}

void TalkAlly(const std::string& key, App::UI::RadioPriority priority, int variations) {
  if (const auto& hook = App::Installed<Services>().talkAlly) {
    hook(key, priority, variations);
  }
}

void RegisterCore(EnemyCore* core) {
  if (const auto& hook = App::Installed<Services>().registerCore) {
    hook(core);
  }
}

void UnregisterCore(EnemyCore* core) {
  if (const auto& hook = App::Installed<Services>().unregisterCore) {
    hook(core);
  }
}

}  // namespace Game::Enemies
