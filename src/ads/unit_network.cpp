/*
 * Serves ads out of a catalog asset: Client::Initialize reads units and creatives, and each load
 * that succeeds draws the next creative from one rotation shared by banners and full-screen ads. A
 * load's outcome is settled at the moment of the call; only the callback waits, through
 * Client::Answer. The client counts as initialised once its own answer has run, so loads belong in
 * or after on_done. A banner opens its view when its load is answered, a full-screen ad when Show
 * is called. Where a test control says hang, no callback follows.
 */
#include "ads/unit_network.h"

#include <nlohmann/json.hpp>

#include "ads/network_controls.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/log.h"

namespace App::Ads::UnitNetwork {

namespace {

constexpr const char* kCatalog = "Ads/house_ads";

std::optional<Format> ParseFormat(const std::string& name) {
  if (name == "banner") {
    return Format::Banner;
  }
  if (name == "reward") {
    return Format::Reward;
  }
  if (name == "interstitial") {
    return Format::Interstitial;
  }
  return std::nullopt;
}

// Both arguments are taken by value: they live in the coroutine's frame, so `fn` and what it
// captured are still there after the wait.
Engine::Task<> AnswerLater(float delay, std::function<void()> fn) {
  co_await Engine::Delay(delay, Engine::TimeKind::Realtime);
  fn();
}

}  // namespace

Size Size::AdaptiveFullWidth(int width) {
  return {width, static_cast<int>(CreativeView::AdaptiveBannerHeight(static_cast<float>(width)))};
}

// ---- Client -------------------------------------------------------------------

std::shared_ptr<Client> Client::Create(std::string network, Engine::CancellationToken token) {
  // The constructor is private, which rules out make_shared. The client has to be owned by a
  // shared_ptr because it calls shared_from_this and weak_from_this.
  return std::shared_ptr<Client>(new Client(std::move(network), std::move(token)));
}

Client::Client(std::string network, Engine::CancellationToken token)
    : mNetwork(std::move(network)), mToken(std::move(token)) {}

void Client::Answer(std::function<void()> fn) {
  AnswerLater(kAnswerDelay, std::move(fn)).WithToken(mToken).Forget();
}

bool Client::ReadCatalog(std::string& error) {
  const auto text = Engine::AssetStore::Instance().LoadText(kCatalog);
  if (!text) {
    error = std::string("no asset ") + kCatalog;
    return false;
  }
  auto creatives = ParseCreatives(*text, error);
  if (!creatives) {
    return false;
  }
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (auto units = doc.find("units"); units != doc.end() && units->is_object()) {
    for (const auto& [unit, format] : units->items()) {
      if (format.is_string()) {
        if (auto parsed = ParseFormat(format.get<std::string>())) {
          mUnits[unit] = *parsed;
        }
      }
    }
  }
  mRewardSeconds = doc.value("reward_seconds", mRewardSeconds);
  mInterstitialSeconds = doc.value("interstitial_seconds", mInterstitialSeconds);
  mCreatives = std::move(*creatives);
  if (mCreatives.empty() || mUnits.empty()) {
    error = "no units or creatives";
    return false;
  }
  return true;
}

void Client::Initialize(std::function<void(bool ok)> on_done) {
  const NetworkControls controls = NetworkControls::Read(mNetwork);
  if (controls.hang_init) {
    return;
  }
  std::string error;
  // A forced failure skips the catalog altogether and leaves `error` empty; the log line below
  // therefore supplies its own text.
  const bool ok = !controls.fail_init && ReadCatalog(error);
  if (!ok) {
    Engine::Log::Error(mNetwork + ": initialisation failed: " +
                       (controls.fail_init ? std::string("test control") : error));
  }
  // A weak pointer keeps the pending answer from prolonging the client's life. mInitialized is set
  // before on_done runs, so the callback can start a load at once; on_done is called even when the
  // client has gone.
  std::weak_ptr<Client> weak = weak_from_this();
  Answer([weak, ok, on_done = std::move(on_done)] {
    if (auto self = weak.lock()) {
      self->mInitialized = ok;
    }
    if (on_done) {
      on_done(ok);
    }
  });
}

std::optional<Format> Client::UnitFormat(const std::string& unit_id) const {
  auto it = mUnits.find(unit_id);
  return it == mUnits.end() ? std::nullopt : std::optional<Format>(it->second);
}

std::optional<Creative> Client::NextCreative() {
  if (mCreatives.empty()) {
    return std::nullopt;
  }
  // The counter only grows and the remainder wraps it: with three creatives, counts 0, 1, 2, 3
  // pick entries 0, 1, 2, 0.
  const Creative& creative = mCreatives[mNext % mCreatives.size()];
  mNext++;
  return creative;
}

std::unique_ptr<BannerView> Client::CreateBanner(const std::string& unit_id, Size size,
                                                 Position position) {
  return std::unique_ptr<BannerView>(new BannerView(shared_from_this(), unit_id, size, position));
}

void Client::Load(Format format, const std::string& unit_id, const Request& request,
                  LoadCallback on_loaded) {
  (void)request;
  const NetworkControls controls = NetworkControls::Read(mNetwork);
  if (controls.hang_load) {
    return;
  }
  // One of these two ends up set. Failed requests do not reach NextCreative, so they leave the
  // rotation where it was.
  std::optional<Error> error;
  std::optional<Creative> creative;
  if (controls.fail_load) {
    error = Error{3, "no fill (test control)"};
  } else if (!mInitialized) {
    error = Error{1, "the network is not initialised"};
  } else if (UnitFormat(unit_id) != format) {
    // A unit of another format, such as a banner id in a reward request, gets the same error as an
    // unserved one.
    error = Error{2, "unknown ad unit " + unit_id};
  } else {
    creative = NextCreative();
  }
  std::shared_ptr<FullScreenAd> ad;
  if (creative) {
    ad.reset(new FullScreenAd(shared_from_this(), format, std::move(*creative)));
  }
  Answer([ad, error, on_loaded = std::move(on_loaded)] {
    if (on_loaded) {
      on_loaded(ad, error);
    }
  });
}

// ---- BannerView ---------------------------------------------------------------

BannerView::BannerView(std::shared_ptr<Client> client, std::string unit_id, Size size,
                       Position position)
    : mClient(std::move(client)), mUnitId(std::move(unit_id)), mSize(size), mPosition(position) {}

// A pending load answer shares the mAlive flag. Clearing it makes that answer return before it
// touches the deleted banner.
BannerView::~BannerView() {
  *mAlive = false;
  Destroy();
}

bool BannerView::IsShowing() const {
  return static_cast<bool>(mView);
}

void BannerView::Load(const Request& request) {
  (void)request;
  const NetworkControls controls = NetworkControls::Read(mClient->Network());
  if (controls.hang_load) {
    return;
  }
  std::optional<Creative> creative;
  Error error;
  if (controls.fail_load) {
    error = {3, "no fill (test control)"};
  } else if (!mClient->IsInitialized()) {
    error = {1, "the network is not initialised"};
  } else if (mClient->UnitFormat(mUnitId) != Format::Banner) {
    error = {2, "unknown ad unit " + mUnitId};
  } else {
    creative = mClient->NextCreative();
  }
  // The view is reached through its own answer: a destroyed banner hears
  // nothing.
  mClient->Answer([this, alive = mAlive, creative, error] {
    if (!*alive || mDestroyed) {
      return;
    }
    if (!creative) {
      if (onLoadFailed) {
        onLoadFailed(error);
      }
      return;
    }
    mView = CreativeView::Open(*creative, CreativeView::Kind::Banner, 0, {});
    if (onLoaded) {
      onLoaded();
    }
  });
}

// Final for this banner: mDestroyed is not reset, so the answer to a later Load is dropped too. A
// repeated call finds no view to dismiss.
void BannerView::Destroy() {
  mDestroyed = true;
  if (mView) {
    mView->Dismiss();
  }
  mView = {};
}

// ---- FullScreenAd -------------------------------------------------------------

FullScreenAd::~FullScreenAd() {
  Destroy();
}

void FullScreenAd::Show(std::function<void(const Reward&)> on_reward) {
  if (mShown) {
    return;
  }
  // Set before the controls are read, so a show that hangs or fails also uses the ad up.
  mShown = true;
  const NetworkControls controls = NetworkControls::Read(mClient->Network());
  if (controls.hang_show) {
    return;
  }
  if (controls.fail_show) {
    auto on_failed = onShowFailed;
    mClient->Answer([on_failed] {
      if (on_failed) {
        on_failed(Error{4, "the ad could not be shown (test control)"});
      }
    });
    return;
  }
  const bool rewarded = mFormat == Format::Reward;
  const float seconds = rewarded ? mClient->RewardSeconds() : mClient->mInterstitialSeconds;
  // Copied into the end callback below, so onClosed has to be assigned before Show; a handler set
  // later is not heard.
  auto on_closed = onClosed;
  mView = CreativeView::Open(
      mCreative, rewarded ? CreativeView::Kind::Reward : CreativeView::Kind::Interstitial, seconds,
      [rewarded, on_reward = std::move(on_reward), on_closed](CreativeView::End end) {
        // Only a rewarded ad whose view ended as Completed pays out, and it does so before
        // on_closed; with another end just on_closed runs.
        if (rewarded && end == CreativeView::End::Completed && on_reward) {
          on_reward(Reward{"coin", 1});
        }
        if (on_closed) {
          on_closed();
        }
      });
  if (onOpened) {
    onOpened();
  }
  if (onImpression) {
    onImpression();
  }
}

void FullScreenAd::Destroy() {
  if (mView) {
    mView->Dismiss();
  }
  mView = {};
}

}  // namespace App::Ads::UnitNetwork
