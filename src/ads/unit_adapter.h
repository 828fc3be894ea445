#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/ads_base.h"
#include "ads/unit_network.h"

namespace App::Ads {

// The adapter of the network addressed by ad unit ids, with banners sized
// to the full screen width.
class UnitAdapter : public Base {
 public:
  struct Data {
    std::string mBannerUnitId;
    std::string mRewardUnitId;
    std::string mInterstitialUnitId;
  };

  UnitNetwork::Position mAdPosition = UnitNetwork::Position::Bottom;
  bool mIsAdaptive = true;
  std::vector<Data> mDatas;  // initialisation takes entry 0
  Data mData;

  Engine::Task<bool> Initialize() override;
  Engine::Task<bool> ShowBanner(bool is_preload) override;
  void HideBanner() override;
  Engine::Task<AdResult> ShowReward(bool is_preload) override;
  Engine::Task<AdResult> ShowInterstitial(bool is_preload) override;

  UnitNetwork::Client* Client() const { return mClient.get(); }
  UnitNetwork::BannerView* Banner() const { return mBannerView.get(); }
  // The rewarded ad being shown (or loaded), if any.
  UnitNetwork::FullScreenAd* RewardAd() const { return mRewardAd.get(); }

 protected:
  void OnDestroy() override;

 private:
  // One full-screen kind's state, ad and outcome.
  struct Slot {
    UnitNetwork::Format format;
    AdState* state;
    std::shared_ptr<UnitNetwork::FullScreenAd>* ad;
    AdResult* result;
    const std::string* unit_id;
  };
  Engine::Task<AdResult> ShowFullScreen(Slot slot, bool is_preload);
  void StartLoad(Slot slot);
  void EnsureClient();

  std::shared_ptr<UnitNetwork::Client> mClient;
  std::unique_ptr<UnitNetwork::BannerView> mBannerView;
  std::shared_ptr<UnitNetwork::FullScreenAd> mRewardAd;
  std::shared_ptr<UnitNetwork::FullScreenAd> mInterstitialAd;
  // Outcomes live here, not in one call's frame, so that the callbacks of an
  // ad loaded by a preload still reach the request that shows it.
  AdResult mResultReward = AdResult::Cancel;
  AdResult mResultInterstitial = AdResult::Cancel;
  bool mBannerOk = false;
};

}  // namespace App::Ads
