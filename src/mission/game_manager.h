#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/json_record.h"
#include "engine/core/task.h"
#include "engine/math/vector3.h"
#include "mission/ally_data.h"
#include "mission/stats.h"
#include "stage/stage_manager.h"
#include "ui/radio_priority.h"
#include "weapons/combatant.h"

namespace Engine {
class Transform;
}
namespace App {
class VPad;
}

namespace Game {

class View;
class Player;
class PlayerBase;

// Runs one mission from the in-game screen's opening until the player
// leaves it: builds the course and the ship, runs the timer, decides game
// over, time over and clear, and hands over to the next screens. Lives
// from leaving the title until the title is shown again.
class Manager : public Engine::Behaviour {
 public:
  enum class State : int {
    Ready = 0,
    InGame = 1,
    Over = 2,
    Clear = 3,
    ToNextStage = 4,
    Reward = 5,
    ToRanking = 6,
    ToStageSelect = 7,
  };
  using Subtitle = App::UI::RadioPriority;
  // A record in the ranking record's JSON form; nullopt when a member has the wrong kind.
  static std::optional<AllyRecord> ReadAllyRecord(const Engine::Json& j);
  // The allies of a direct sortie: the `best` best-scoring records that have a trace, or the
  // records with these ids (in that order; unknown ids are left in and fly no ghost).
  static std::vector<AllyData> PickAllies(const std::vector<AllyRecord>& records, int best,
                                          const std::vector<std::string>& ids);
  // The loaded ranking record with this id, or nullopt.
  using RecordFinder = std::function<std::optional<AllyRecord>(const std::string& id)>;
  using StateHandler = std::function<void(State old_state, State new_state)>;

  static constexpr const char* kAddress = "Scenes/GameManager";
  static constexpr const char* kNoDead = Base::kNoDead;
  static constexpr const char* kNoTimeover = "NoTimeover";
  static constexpr const char* kAllyMax = "AllyMax";
  static constexpr const char* kEnemyMax = "EnemyMax";
  static constexpr const char* kStartPosZ = Stage::Manager::kStartPosZ;
  static constexpr const char* kAllyLabel = "AllyInfo";

  static Manager* Instance() { return mInstance; }
  static Manager* Create();
  static void Destroy();
  // The debug values of the mission, registered when the title opens.
  static void RegisterCommands();
  // A fresh manager for a sortie of `mission` at `level`, prepared as the
  // selection screens would; null when the manager cannot be made.
  static Manager* PrepareSortie(int mission, int level);
  static const char* StateName(State state);
  // Where allies and radio speakers find their ranking records (the ranking installs it;
  // unset, no ally flies and the operator speaks).
  static void SetRecordFinder(RecordFinder finder);
  static const RecordFinder& GetRecordFinder() { return mRecordFinder; }

  Manager();
  ~Manager() override;

  // Registered by the in-game view; they go with it.
  Engine::Ref<View> GameView;
  Engine::Ref<Stage::Manager> StageMng;
  Engine::Ref<App::VPad> VPad;
  std::vector<AllyData> AllyDatas;
  // Living targets of the course, for the time-over report (the enemy
  // manager installs it).
  std::function<int()> onTargetsLeft;
  // Whether a continue by rewarded ad can be offered after a game over (the
  // in-game screen installs it). Offered once per sortie; without it the
  // game over goes straight to the ranking.
  std::function<bool()> onCanOfferContinue;
  bool IsContinued() const { return mIsContinued; }

  Game::Stats& Stats() { return *mStats; }
  State CurrentState() const { return mState; }
  Engine::Transform* MapRoot() const;
  Game::Player* Player() const;
  bool IsInGame() const { return mState == State::InGame; }
  bool IsClear() const { return mState == State::Clear; }
  const std::vector<Engine::Ref<PlayerBase>>& Allys() const { return mAllys; }

  Engine::Task<> Setup(StateHandler on_change_state);
  Engine::Task<> OnReady();
  void Retry();
  void OnDead(float delay_sec, bool is_timeover);
  void OnClear();
  void ChangeState(State state);

  PlayerBase* GetNearestAllys(Engine::Vector3 pos, bool is_ignore_player) const;
  // Called when the player's ship enters the tube: every ally ghost still on
  // the course hurries to the gate.
  void AllySpeedUpToGate();

 protected:
  void Update() override;

 private:
  Engine::Task<> OnDeadCo(float delay_sec);
  // One ghost per entry of AllyDatas whose record holds a usable trace.
  void CreateAllys();
  void CreateAlly(AllyData& data, const AllyRecord& record);
  Engine::Task<> OnClearTask();
  // The first sortie's control page and, with a gamepad whose mapping was
  // never chosen, the gamepad page, each over the stopped mission.
  Engine::Task<> FirstPlayPrompts();
  // Opens the settings screen `type_name` with `arg` and completes once it
  // has closed; game time stands still meanwhile.
  Engine::Task<> ShowPrompt(const char* type_name, std::any arg);

  static Manager* mInstance;
  static RecordFinder mRecordFinder;
  std::unique_ptr<Game::Stats> mStats;
  State mState = State::Ready;
  StateHandler mOnChangeState;
  std::vector<Engine::Ref<PlayerBase>> mAllys;
  bool mIsContinued = false;  // this sortie's continue has been offered
};

}  // namespace Game
