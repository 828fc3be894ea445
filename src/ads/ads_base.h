#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace App::Ads {

// What a request asks for and how it ended (the manager's Type, Result and
// State are these).
enum class AdType : int32_t { Banner = 0, Interstitial = 1, Reward = 2 };
enum class AdResult : int32_t {
  Wait = 0,     // nothing shown yet (a preload)
  Success = 1,  // shown (and, for a rewarded ad, earned)
  Cancel = 2,   // not shown, or closed without the reward
  Error = 3,
};
// One ad kind's life inside an adapter.
enum class AdState : int32_t {
  Idle = 0,
  Loading = 1,
  Loaded = 2,
  Showing = 3,
  Closed = 4,
  Error = 5
};

const char* AdStateName(AdState state);

// One ad network behind the uniform operations the manager awaits. The
// network's callbacks only change the state fields; the operations poll
// them once per frame. The base class serves no ads: every operation waits
// one frame, Initialize and ShowBanner report false, the full-screen ones
// report Success.
//
// Every wait on the network is bounded (seconds of real time): a network
// that never answers ends its initialisation with false, its load as a
// failed load and its show as a failed show.
class Base : public Engine::Behaviour {
 public:
  enum class State : int32_t { Idle = 0, Initializing = 1, Ready = 2 };

  bool Enable = true;  // the adapter may be used
  float mInitTimeout = 10;
  float mLoadTimeout = 15;
  float mShowTimeout = 120;

  virtual Engine::Task<bool> Initialize();
  // True when the banner shows (for a preload: when loading started).
  virtual Engine::Task<bool> ShowBanner(bool is_preload);
  virtual void HideBanner() {}
  // With `is_preload` they start loading when idle and report Wait at once.
  virtual Engine::Task<AdResult> ShowReward(bool is_preload);
  virtual Engine::Task<AdResult> ShowInterstitial(bool is_preload);

  // The adapter's object name: also its remote configuration switch and the
  // prefix of its test control.
  const std::string& Name() const;
  State InitState() const { return mState; }
  AdState BannerState() const { return mStateBanner; }
  AdState RewardState() const { return mStateReward; }
  AdState InterstitialState() const { return mStateInterstitial; }

 protected:
  // Waits (real time) while `busy` holds, at most `seconds`; false when the
  // time ran out first.
  static Engine::Task<bool> WaitWhileAtMost(std::function<bool()> busy, float seconds);

  State mState = State::Idle;
  AdState mStateBanner = AdState::Idle;
  AdState mStateReward = AdState::Idle;
  AdState mStateInterstitial = AdState::Idle;
};

}  // namespace App::Ads
