#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/vector3.h"
#include "ships/ship_base.h"
#include "ships/tracer.h"

namespace Game {

// An ally ghost: another player's recorded flight replayed beside the user. A full ship on the
// "Ally" layer (its guns fire by themselves, its replayed rolls lock on and fire homing missiles,
// enemies shoot at it) that is never steered: every physics step it is placed where its trace
// says, on its own replay clock. It waits at the gate until the live tube opens, hurries at 4x
// when the user enters the tube, and ends at its trace's end (or recorded death) with a
// falling-wreck sequence.
class Ally : public PlayerBase {
 public:
  // How a ghost's flight ended.
  enum class End : int { Flying = 0, TraceEnd = 1, Dead = 2, ShotDown = 3 };

  // What the ghost did in the mission, for the sortie's books.
  struct Figures {
    int shots = 0;         // bullets its guns fired
    int lockons = 0;       // enemies its replayed rolls locked on
    bool waited = false;   // held at the gate for the live tube
    bool hurried = false;  // replayed at 4x after the user entered the tube
  };

  struct Arg {
    std::string mAllyDataId;  // its entry in the game manager's ally list (the record id)
    std::string mName;        // shown over the ship
    float mStartTime = 0.0f;  // replay clock start, seconds (0..0.5 keeps ghosts apart)
    int mShieldLevel = 0;
    int mVulcanLevel = 0;
    int mHomingLevel = 0;
    std::unique_ptr<Game::Tracer> mTracer;  // decoded and checked (see LoadTrace)
  };

  static constexpr float kHp = 999.0f;
  static constexpr float kSpeedUpScale = 4.0f;
  // The debug value that draws every ghost's trace when it is set up.
  static constexpr const char* kCmdDrawTrace = "DrawAllyTrace";
  static constexpr const char* kWaitOpenTubeText = "Wait Open Tube";
  static constexpr float kLabelDistance = 500.0f;
  static constexpr float kWreckSec = 5.0f;
  static constexpr int kWreckExplosionEvery = 11;  // frames
  static constexpr const char* kWreckExplosion = "efx_explosion_damage";
  // A replayed position beyond this distance from the origin on any axis is refused.
  static constexpr float kMaxCoordinate = 100000.0f;

  // Instantiates "Ally{id}" under `root` at `pos`; null for an unknown ship model.
  static Ally* Create(int id, Engine::Transform* root, Engine::Vector3 pos);
  // A trace text from another player decoded strictly and checked: at least two present
  // samples, every coordinate, time and heading finite, coordinates within kMaxCoordinate.
  // Null (with the reason in `error`) when it cannot place a ghost.
  static std::unique_ptr<Game::Tracer> LoadTrace(std::string_view text, std::string* error);

  void Setup(Arg arg);
  // The user entered the tube: a ghost still on the course replays at 4x until its next
  // OpenTube or IntoTube event.
  void SpeedUpToGate();
  bool Is(const std::string& ally_data_id) const { return mArg.mAllyDataId == ally_data_id; }
  float CurrentTime() const { return mTime; }
  float TimeScale() const { return mTimeScale; }
  bool IsWaitOpenTube() const { return mIsWaitOpenTube; }
  bool IsIntoTube() const { return mIsIntoTube; }
  bool IsGhostDead() const { return mIsDead; }
  End EndCause() const { return mEnd; }
  const Figures& GetFigures() const { return mFigures; }
  const std::string& Name() const { return mArg.mName; }
  void Destroy();

  // Called once when the death sequence starts (the mission's radio line and books).
  std::function<void(Ally&)> onDead;

 protected:
  void FixedUpdate() override;
  void OnTriggerEnter(Engine::Collider* other) override;
  Engine::Task<> OnDead(Base* shot_from) override;

 private:
  // One replay step of `dt` seconds.
  void Replay(float dt);
  // Lines along the whole trace, one per second, for 10 s: white, then blue
  // from the gate and red from the tube on.
  void DrawTrace() const;
  void Kill(End end);

  Arg mArg;
  float mTime = 0.0f;
  Engine::Vector3 mPrevPos;
  Engine::Vector3 mRot;
  bool mIsWaitOpenTube = false;
  bool mIsIntoTube = false;
  bool mIsExistIntoTube = false;
  bool mIsDead = false;
  float mTimeScale = 1.0f;
  End mEnd = End::Flying;
  Figures mFigures;
};

const char* AllyEndName(Ally::End end);

}  // namespace Game
