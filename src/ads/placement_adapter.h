#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/ads_base.h"
#include "ads/placement_network.h"

namespace App::Ads {

// The adapter of the network addressed by a game id and placement ids; it
// is also that network's listener.
class PlacementAdapter : public Base {
 public:
  struct Data {
    std::string mGameId;
    std::string mBannerPlacementId;
    std::string mRewardPlacementId;
    std::string mInterstitialPlacementId;
  };

  PlacementNetwork::BannerPosition mBannerPosition = PlacementNetwork::BannerPosition::BottomCenter;
  std::vector<Data> mDatas;  // initialisation takes entry 0
  Data mData;

  Engine::Task<bool> Initialize() override;
  Engine::Task<bool> ShowBanner(bool is_preload) override;
  void HideBanner() override;
  Engine::Task<AdResult> ShowReward(bool is_preload) override;
  Engine::Task<AdResult> ShowInterstitial(bool is_preload) override;

  PlacementNetwork::Client* Client() const { return mClient.get(); }

 protected:
  void OnDestroy() override;

 private:
  void EnsureClient();
  // The network's callbacks, each naming its placement.
  void OnLoaded(const std::string& placement);
  void OnFailed(const std::string& placement, const std::string& message);
  void OnShowComplete(const std::string& placement);
  Engine::Task<AdResult> ShowFullScreen(AdState& state, AdResult& result,
                                        const std::string& placement, bool is_interstitial,
                                        bool is_preload);

  std::shared_ptr<PlacementNetwork::Client> mClient;
  std::shared_ptr<PlacementNetwork::Listener> mListener;
  AdResult mResultReward = AdResult::Cancel;
  AdResult mResultInterstitial = AdResult::Cancel;
  // The network reported a failed initialisation; Initialize then ends with
  // false so that the next network is tried.
  bool mInitFailed = false;
};

}  // namespace App::Ads
