#pragma once

#include <functional>
#include <string>

#include "engine/math/vector3.h"
#include "ui/radio_priority.h"

namespace Game {

class EnemyCore;

// What the enemies reach of the mission around them, besides the services of the weapons and
// the ships. The mission installs the hooks when its manager is made; every call below is
// null-safe and answers as a bare world does (tools, tests) while a hook is unset.
namespace Enemies {

struct Services {
  std::function<int()> missionLevel;
  std::function<bool()> isInGame;
  // The user's kill: score and defeats (objectives) for the mission's tally.
  std::function<void(int score, int defeats)> addScore;
  // An objective that the ally of this entry id destroyed.
  std::function<void(const std::string& ally_id)> addAllyDefeat;
  std::function<void(float scale)> shakeTarget;
  std::function<void(int left, int max)> showTargetCount;
  // Where the mission counts the living objectives (unset: none to count).
  std::function<void(std::function<int()> count)> setTargetsLeft;
  // Every objective is down: the mission or the tube moves on.
  std::function<void()> onAllTargetsDown;
  std::function<bool(Engine::Vector3 pos)> showLockonTutorial;
  std::function<float(Engine::Vector3 pos, float fallback)> groundHeight;
  std::function<void(const std::string& key, App::UI::RadioPriority priority, int variations)>
      talkAlly;
  // The core of the current tube: set when it wakes, cleared when it goes.
  std::function<void(EnemyCore* core)> registerCore;
  std::function<void(EnemyCore* core)> unregisterCore;
};

void InstallServices(Services services);

// The current mission level (1 without a mission).
int MissionLevel();
// Whether the mission is in play (false without one).
bool IsInGame();
void AddScore(int score, int defeats);
void AddAllyDefeat(const std::string& ally_id);
// Shakes the HUD's objective counter; nothing without a HUD.
void ShakeTarget(float scale);
// The HUD's objective counter; nothing without a HUD.
void ShowTargetCount(int left, int max);
// Hands the mission the count of living objectives; null takes it back.
void SetTargetsLeft(std::function<int()> count);
void OnAllTargetsDown();
// The lock-on tutorial at `pos`; false when it was not shown.
bool ShowLockonTutorial(Engine::Vector3 pos);
// The course's ground height under `pos`, or `fallback` without a course.
float GroundHeight(Engine::Vector3 pos, float fallback);
// An ally's radio line (one of `variations`); nothing without the mission's radio.
void TalkAlly(const std::string& key, App::UI::RadioPriority priority, int variations);
void RegisterCore(EnemyCore* core);
void UnregisterCore(EnemyCore* core);

}  // namespace Enemies
}  // namespace Game
