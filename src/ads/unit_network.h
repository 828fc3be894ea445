#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/creative.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace App::Ads::UnitNetwork {

// The house ad network addressed by ad unit ids. Its creatives (the game's
// ships and missions) come from the asset "Ads/house_ads": the units it
// serves, by format, and the creatives it rotates through. Every answer
// arrives in a later frame, on the main thread.

struct Error {
  int code = 0;
  std::string message;
};
struct Request {};
struct Reward {
  std::string type;
  double amount = 0;
};
enum class Position { Top, Bottom };
enum class Format { Banner, Reward, Interstitial };
struct Size {
  int width = 0;  // design-canvas units
  int height = 0;
  static Size Standard() { return {320, 50}; }
  // Full width of the current orientation, adaptive height.
  static Size AdaptiveFullWidth(int width);
};

class Client;

// A banner view: created for one unit, loaded once, removed by Destroy.
class BannerView {
 public:
  std::function<void()> onLoaded;
  std::function<void(const Error&)> onLoadFailed;

  void Load(const Request& request);
  void Destroy();
  bool IsShowing() const;
  ~BannerView();

 private:
  friend class Client;
  BannerView(std::shared_ptr<Client> client, std::string unit_id, Size size, Position position);
  std::shared_ptr<Client> mClient;
  std::string mUnitId;
  Size mSize;
  Position mPosition;
  Engine::Ref<CreativeView> mView;
  bool mDestroyed = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);  // answers check it first
};

// A loaded rewarded or interstitial ad; shown once.
class FullScreenAd {
 public:
  std::function<void()> onClosed;
  std::function<void(const Error&)> onShowFailed;
  std::function<void()> onOpened;
  std::function<void()> onImpression;

  // `on_reward` (rewarded ads) runs before onClosed when the countdown
  // finished.
  void Show(std::function<void(const Reward&)> on_reward = {});
  void Destroy();
  Format GetFormat() const { return mFormat; }
  CreativeView* View() const { return mView.Get(); }
  ~FullScreenAd();

 private:
  friend class Client;
  FullScreenAd(std::shared_ptr<Client> client, Format format, Creative creative)
      : mClient(std::move(client)), mFormat(format), mCreative(std::move(creative)) {}
  std::shared_ptr<Client> mClient;
  Format mFormat;
  Creative mCreative;
  Engine::Ref<CreativeView> mView;
  bool mShown = false;
};

using LoadCallback = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<Error>)>;

// One connection to the network. Answers are delivered by tasks bound to
// `token`, so nothing arrives after the owner is gone.
class Client : public std::enable_shared_from_this<Client> {
 public:
  static constexpr float kAnswerDelay = 0.25f;  // seconds of real time

  // `network` names the test controls; `token` ends pending answers.
  static std::shared_ptr<Client> Create(std::string network, Engine::CancellationToken token);

  // `on_done(ok)` runs once, when initialisation has finished either way.
  void Initialize(std::function<void(bool ok)> on_done);
  bool IsInitialized() const { return mInitialized; }

  std::unique_ptr<BannerView> CreateBanner(const std::string& unit_id, Size size,
                                           Position position);
  void Load(Format format, const std::string& unit_id, const Request& request,
            LoadCallback on_loaded);

  const std::string& Network() const { return mNetwork; }
  float RewardSeconds() const { return mRewardSeconds; }

 private:
  friend class BannerView;
  friend class FullScreenAd;
  Client(std::string network, Engine::CancellationToken token);
  // Runs `fn` after the answer delay, unless the owner is gone.
  void Answer(std::function<void()> fn);
  bool ReadCatalog(std::string& error);
  std::optional<Creative> NextCreative();
  // The unit's format, or nothing for a unit this network does not serve.
  std::optional<Format> UnitFormat(const std::string& unit_id) const;

  std::string mNetwork;
  Engine::CancellationToken mToken;
  bool mInitialized = false;
  std::map<std::string, Format> mUnits;
  std::vector<Creative> mCreatives;
  size_t mNext = 0;
  float mRewardSeconds = 5;
  float mInterstitialSeconds = 3;
};

}  // namespace App::Ads::UnitNetwork
