#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace App::UI {
class TextBase;
class TextCountup;
}  // namespace App::UI

namespace Game {

class Stats;

// The HUD's score, best score and remaining time. Follows the mission
// counters while enabled; the time turns red and ticks over the last ten
// seconds.
class TopScore : public Engine::Behaviour {
 public:
  Engine::Ref<App::UI::TextBase> mScore1p;
  Engine::Ref<App::UI::TextBase> mTopScore;
  Engine::Ref<App::UI::TextCountup> mTextCountup;
  std::string mCountdownSE = "SE/timeup";
  bool IsEnableCountdownSE = true;
  bool IsEnableCountdownRed = true;

  // Follows `stats` instead of the game manager's counters (null: none).
  void Bind(Stats* stats);
  // Shows one change of the counters.
  void OnChangeStats(const Stats& stats);
  // The time widget's value-change handler.
  void OnChangeTime(float value);
  bool IsRed() const { return mIsRed; }
  // Tick sounds played so far (the last ten seconds).
  int CountdownTicks() const { return mTicks; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Subscribe();
  void Unsubscribe();

  Stats* mStats = nullptr;  // subscribed to
  // The game manager owning mStats when it came from there; its counters
  // go with it.
  Engine::Ref<Engine::Behaviour> mStatsOwner;
  bool mIsOwned = false;
  Stats* mBound = nullptr;
  bool mIsBound = false;
  int mListener = 0;
  bool mIsRed = false;
  int mTicks = 0;
};

}  // namespace Game
