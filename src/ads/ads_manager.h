#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ads/ads_base.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class GameObject;
}

namespace App::Ads {

// The one entry point for advertising: shows a banner, an interstitial or a
// rewarded ad on request over a prioritised list of networks and reports
// whether it was delivered. Nothing touches a network before the consent
// status is OK; each network is used only while the remote configuration
// bool named after its adapter object is true. A full-screen request
// silences the game and shows the loading cover until it ends, however it
// ends.
class Manager : public Engine::Behaviour {
 public:
  using Type = AdType;
  using Result = AdResult;
  using State = AdState;
  using OnFinished = std::function<void(bool)>;

  static constexpr const char* kCmdNoAds = "NoAds";
  static constexpr const char* kCmdBannerAdsSample = "BannerAdsSample";
  // Debug actions: show a rewarded ad or an interstitial, open the reward
  // dialog ("RewardDialog false": without its confirmation), forget the
  // consent answer (asked again at the next launch).
  static constexpr const char* kCmdShowReward = "ShowReward";
  static constexpr const char* kCmdShowInterstitial = "ShowInterstitial";
  static constexpr const char* kCmdRewardDialog = "RewardDialog";
  static constexpr const char* kCmdConsentReset = "ConsentReset";
  static constexpr int kLoadingCoverOrder = 31000;

  bool mIsEnable = true;  // false: every request succeeds at once without an ad
  std::vector<Engine::Ref<Base>> mAds;
  Engine::Ref<Engine::GameObject> mLoadingIcon;
  Engine::Ref<Engine::GameObject> mBannerAdsSample;

  // `on_finished(delivered)` may be empty. `is_wait_remote_config` waits
  // for the configuration before choosing networks; `is_preload` only makes
  // the networks load for later (no cover, no analytics).
  void Show(Type type, OnFinished on_finished = {}, bool is_wait_remote_config = false,
            bool is_preload = false);
  void HideBanner() { mIsCancelBanner = true; }

  bool IsEnable() const { return mIsEnable; }
  // The loading cover is up (the back button ignores presses meanwhile).
  bool IsBusy() const;
  bool IsShowingBanner() const { return mIsShowingBanner; }
  float NextInsteTime() const { return mNextInsteTime; }

 protected:
  void Awake() override;
  void OnApplicationPause(bool paused) override;
  // A request cut short by teardown gives the sound back too.
  void OnDestroy() override;

 private:
  class FullScreenScope;

  Engine::Task<> ShowTask(Type type, OnFinished on_finished, bool is_wait_remote_config,
                          bool is_preload);
  Engine::Task<> BannerRestore();
  // Silences the sound and shows the cover for the first running full-screen
  // request; the last one to end restores both.
  void BeginFullScreen();
  void EndFullScreen();

  bool mIsShowingBanner = false;
  bool mIsCancelBanner = false;
  float mNextInsteTime = 0;  // unscaled seconds
  int mFullScreenCount = 0;
  float mSavedMasterVolume = 1;
};

// Builds the manager's objects under `root`: the loading cover, the sample
// banner and the two adapters (UnitAdapter first, PlacementAdapter second,
// their ids from the asset "Ads/networks"). `networks_enabled` false leaves
// both adapters off (headless runs).
Manager* BuildManager(Engine::GameObject* root, bool networks_enabled);

}  // namespace App::Ads
