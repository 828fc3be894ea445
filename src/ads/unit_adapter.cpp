/*
 * Wraps an ad network's callbacks in coroutines that return a result. The callbacks mostly just
 * set state fields, and the coroutines wait for those to change, with a time limit. Rewarded and
 * interstitial ads share one path: a Slot points at the fields of its kind, StartLoad fills it and
 * ShowFullScreen plays it. A preload starts the load and returns at once, and a later show takes
 * over from whatever state the slot has reached. Banners follow their own path and are not
 * preloaded.
 */
#include "ads/unit_adapter.h"

#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace App::Ads {

void UnitAdapter::EnsureClient() {
  if (!mClient) {
    mClient = UnitNetwork::Client::Create(Name(), GetGameObject()->DestroyToken());
  }
}

void UnitAdapter::OnDestroy() {
  mBannerView.reset();
  mRewardAd.reset();
  mInterstitialAd.reset();
}

Engine::Task<bool> UnitAdapter::Initialize() {
  if (mState == State::Ready) {
    co_return true;
  }
  // Joins the running attempt, so the client is not initialised twice. The result is true only if
  // that attempt ended in Ready.
  if (mState == State::Initializing) {
    // Another request started it: wait for the same answer.
    Engine::Ref<UnitAdapter> waiting(this);
    const auto* me = &waiting;  // co_await lambdas capture no handle (GCC 12)
    co_await WaitWhileAtMost([me] { return *me && (*me)->mState == State::Initializing; },
                             mInitTimeout);
    co_return mState == State::Ready;
  }
  mState = State::Initializing;
  // The first data set is used; with none, a default Data supplies the unit ids.
  mData = mDatas.empty() ? Data{} : mDatas[0];
  EnsureClient();
  Engine::Ref<UnitAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  // The network answers once it has finished, successful or not.
  mClient->Initialize([self](bool ok) {
    (void)ok;
    if (self) {
      self->mState = State::Ready;
    }
  });
  // Leaving Initializing ends the wait. On a timeout the state returns to Idle, yet an answer that
  // comes later still sets Ready.
  if (!co_await WaitWhileAtMost([me] { return *me && (*me)->mState == State::Initializing; },
                                mInitTimeout)) {
    Engine::Log::Warning(Name() + ": initialisation did not answer");
    mState = State::Idle;  // a later request tries again
    co_return false;
  }
  co_return true;
}

Engine::Task<bool> UnitAdapter::ShowBanner(bool is_preload) {
  if (is_preload) {
    co_return true;  // banners are not preloaded
  }
  if (mBannerView) {
    co_return true;
  }
  EnsureClient();
  const UnitNetwork::Size size =
      mIsAdaptive ? UnitNetwork::Size::AdaptiveFullWidth(540) : UnitNetwork::Size::Standard();
  mStateBanner = AdState::Loading;
  // Assumed good until the failure callback or the timeout says otherwise.
  mBannerOk = true;
  mBannerView = mClient->CreateBanner(mData.mBannerUnitId, size, mAdPosition);
  Engine::Ref<UnitAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  // Both handlers are set before Load, so even an answer given inside that call is not missed.
  mBannerView->onLoadFailed = [self](const UnitNetwork::Error& error) {
    if (self) {
      APP_TRACE(self->Name() + " banner failed: " + error.message);
      self->mBannerOk = false;
      self->mStateBanner = AdState::Error;
    }
  };
  mBannerView->onLoaded = [self] {
    if (self) {
      self->mStateBanner = AdState::Showing;
    }
  };
  mBannerView->Load(UnitNetwork::Request{});
  if (!co_await WaitWhileAtMost([me] { return *me && (*me)->mStateBanner == AdState::Loading; },
                                mLoadTimeout)) {
    mBannerOk = false;
  }
  if (!mBannerOk) {
    // A banner that failed is not kept: the next request loads afresh
    // instead of reporting a banner that is not there.
    mBannerView.reset();
    mStateBanner = AdState::Idle;
  }
  co_return mBannerOk;
}

void UnitAdapter::HideBanner() {
  if (mBannerView) {
    mBannerView->Destroy();
    mBannerView.reset();
    mStateBanner = AdState::Idle;
  }
}

void UnitAdapter::StartLoad(Slot slot) {
  *slot.state = AdState::Loading;
  // The previous ad is destroyed before a new one is requested, so a slot holds one ad at most.
  if (*slot.ad) {
    (*slot.ad)->Destroy();
    slot.ad->reset();
  }
  EnsureClient();
  Engine::Ref<UnitAdapter> self(this);
  mClient->Load(slot.format, *slot.unit_id, UnitNetwork::Request{},
                [self, slot](std::shared_ptr<UnitNetwork::FullScreenAd> ad,
                             std::optional<UnitNetwork::Error> error) {
                  // The slot holds raw pointers into the adapter, so it may be touched only after
                  // this check, here and in the ad's callbacks.
                  if (!self) {
                    return;
                  }
                  // A missing ad counts as a failure even when no error came with it.
                  if (error || !ad) {
                    APP_TRACE(self->Name() +
                              " load failed: " + (error ? error->message : std::string("no ad")));
                    *slot.state = AdState::Error;
                    return;
                  }
                  *slot.ad = ad;
                  *slot.state = AdState::Loaded;
                  // Closing leaves the result alone: a rewarded ad closed without a reward keeps
                  // Cancel, an interstitial keeps Success. A failed show also ends in Closed but
                  // writes Error.
                  ad->onClosed = [self, slot] {
                    if (self) {
                      *slot.state = AdState::Closed;
                    }
                  };
                  ad->onShowFailed = [self, slot](const UnitNetwork::Error& failure) {
                    if (self) {
                      APP_TRACE(self->Name() + " show failed: " + failure.message);
                      *slot.state = AdState::Closed;
                      *slot.result = AdResult::Error;
                    }
                  };
                });
}

Engine::Task<AdResult> UnitAdapter::ShowFullScreen(Slot slot, bool is_preload) {
  if (!is_preload) {
    *slot.result = AdResult::Cancel;
  }
  // Only an idle slot loads. One that a preload left Loading or Loaded is used as it is, which is
  // how a preload saves the wait.
  if (*slot.state == AdState::Idle) {
    StartLoad(slot);
  }
  if (is_preload) {
    co_return AdResult::Wait;
  }
  Engine::Ref<UnitAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  // Passes straight through unless the load is still running. If it failed, the show is skipped
  // and the result stays Cancel.
  if (!co_await WaitWhileAtMost([me, slot] { return *me && *slot.state == AdState::Loading; },
                                mLoadTimeout)) {
    *slot.state = AdState::Error;  // a load that never answered failed
  }
  if (*slot.state == AdState::Loaded && *slot.ad) {
    *slot.state = AdState::Showing;
    const bool rewarded = slot.format == UnitNetwork::Format::Reward;
    // An interstitial has no reward to wait for, so showing it counts as Success unless a show
    // failure or the timeout overwrites that.
    if (!rewarded) {
      *slot.result = AdResult::Success;
    }
    std::function<void(const UnitNetwork::Reward&)> on_reward;
    if (rewarded) {
      on_reward = [self, slot](const UnitNetwork::Reward& reward) {
        // A reward of zero does not count, so the result stays Cancel.
        if (self && reward.amount > 0) {
          *slot.result = AdResult::Success;
        }
      };
    }
    (*slot.ad)->Show(std::move(on_reward));
    // Either callback of the ad ends this wait by setting Closed. If neither comes in time, the ad
    // is destroyed and Error replaces even a Success already earned.
    if (!co_await WaitWhileAtMost([me, slot] { return *me && *slot.state == AdState::Showing; },
                                  mShowTimeout)) {
      Engine::Log::Warning(Name() + ": the ad did not end; closed");
      (*slot.ad)->Destroy();
      *slot.result = AdResult::Error;
    }
  }
  *slot.state = AdState::Idle;
  co_return *slot.result;
}

Engine::Task<AdResult> UnitAdapter::ShowReward(bool is_preload) {
  // The slot passes addresses, not copies, so what the callbacks write lands in the adapter and is
  // still there for the next call.
  co_return co_await ShowFullScreen(Slot{UnitNetwork::Format::Reward, &mStateReward, &mRewardAd,
                                         &mResultReward, &mData.mRewardUnitId},
                                    is_preload);
}

Engine::Task<AdResult> UnitAdapter::ShowInterstitial(bool is_preload) {
  co_return co_await ShowFullScreen(
      Slot{UnitNetwork::Format::Interstitial, &mStateInterstitial, &mInterstitialAd,
           &mResultInterstitial, &mData.mInterstitialUnitId},
      is_preload);
}

}  // namespace App::Ads
