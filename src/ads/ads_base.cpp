/*
 * Supplies the fallback behaviour of an ad adapter and the bounded wait for adapters to build on.
 * The default operations suspend for one frame before answering, so a caller always goes through a
 * real wait.
 */
#include "ads/ads_base.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace App::Ads {

const char* AdStateName(AdState state) {
  // The names must keep the order of AdState's values; a value outside 0 to 5 gives "?".
  static const char* kNames[] = {"Idle", "Loading", "Loaded", "Showing", "Closed", "Error"};
  const int i = static_cast<int>(state);
  return i >= 0 && i < 6 ? kNames[i] : "?";
}

const std::string& Base::Name() const {
  return GetGameObject()->Name();
}

Engine::Task<bool> Base::Initialize() {
  co_await Engine::NextFrame();
  co_return false;
}

Engine::Task<bool> Base::ShowBanner(bool is_preload) {
  (void)is_preload;
  co_await Engine::NextFrame();
  co_return false;
}

Engine::Task<AdResult> Base::ShowReward(bool is_preload) {
  (void)is_preload;
  co_await Engine::NextFrame();
  co_return AdResult::Success;
}

Engine::Task<AdResult> Base::ShowInterstitial(bool is_preload) {
  (void)is_preload;
  co_await Engine::NextFrame();
  co_return AdResult::Success;
}

Engine::Task<bool> Base::WaitWhileAtMost(std::function<bool()> busy, float seconds) {
  const float until = Engine::Time::realtimeSinceStartup() + seconds;
  bool timed_out = false;
  // The references stay valid across frames because `busy` is a by-value parameter and both live
  // in this coroutine's frame. `busy` is tested before the clock, so work that finishes by the
  // poll at the deadline still counts as on time.
  co_await Engine::WaitWhile([&busy, &timed_out, until] {
    if (!busy()) {
      return false;
    }
    timed_out = Engine::Time::realtimeSinceStartup() >= until;
    return !timed_out;
  });
  co_return !timed_out;
}

}  // namespace App::Ads
