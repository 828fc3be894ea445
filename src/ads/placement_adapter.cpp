/*
 * Bridges a callback-based ad network to coroutines that return a result. The requests start an
 * operation on the client and then wait on the adapter's state fields, while the listener's
 * callbacks change those fields and so end the wait. Banner, reward and interstitial each have
 * their own state, picked by comparing placement ids with mData. Initialize must come first,
 * because it fills mData and makes the network ready. Waits have time limits, so a silent network
 * ends in a failure.
 */
#include "ads/placement_adapter.h"

#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace App::Ads {

// Creates the client and listener once, on first use; later calls return at once. The callbacks
// hold a Ref and test it, because an answer may come after the adapter is gone.
void PlacementAdapter::EnsureClient() {
  if (mClient) {
    return;
  }
  mClient = PlacementNetwork::Client::Create(Name(), GetGameObject()->DestroyToken());
  mListener = std::make_shared<PlacementNetwork::Listener>();
  Engine::Ref<PlacementAdapter> self(this);
  mListener->onInitComplete = [self] {
    if (self) {
      self->mState = State::Ready;
    }
  };
  mListener->onInitFailed = [self](PlacementNetwork::InitError, const std::string& message) {
    if (self) {
      APP_TRACE(self->Name() + " initialisation failed: " + message);
      // Just a flag: mState stays Initializing until the waiting Initialize sees it and goes back
      // to Idle.
      self->mInitFailed = true;
    }
  };
  mListener->onLoaded = [self](const std::string& placement) {
    if (self) {
      self->OnLoaded(placement);
    }
  };
  mListener->onLoadFailed = [self](const std::string& placement, PlacementNetwork::LoadError,
                                   const std::string& message) {
    if (self) {
      self->OnFailed(placement, message);
    }
  };
  mListener->onShowFailure = [self](const std::string& placement, PlacementNetwork::ShowError,
                                    const std::string& message) {
    if (self) {
      self->OnFailed(placement, message);
    }
  };
  mListener->onShowComplete = [self](const std::string& placement, PlacementNetwork::Completion) {
    if (self) {
      self->OnShowComplete(placement);
    }
  };
  mListener->onShowStart = [self](const std::string& placement) {
    if (self) {
      APP_TRACE(self->Name() + " show start " + placement);
    }
  };
  mListener->onShowClick = [self](const std::string& placement) {
    if (self) {
      APP_TRACE(self->Name() + " click " + placement);
    }
  };
}

void PlacementAdapter::OnDestroy() {
  if (mClient) {
    mClient->BannerHide(true);
  }
}

// Ids are compared in a fixed order, so the three placements need distinct ids. An unknown id
// changes nothing.
void PlacementAdapter::OnLoaded(const std::string& placement) {
  if (placement == mData.mBannerPlacementId) {
    mStateBanner = AdState::Loaded;
  } else if (placement == mData.mRewardPlacementId) {
    mStateReward = AdState::Loaded;
  } else if (placement == mData.mInterstitialPlacementId) {
    mStateInterstitial = AdState::Loaded;
  }
}

void PlacementAdapter::OnFailed(const std::string& placement, const std::string& message) {
  APP_TRACE(Name() + " " + placement + " failed: " + message);
  if (placement == mData.mBannerPlacementId) {
    // The banner has no result field; ShowBanner derives its answer from this state.
    mStateBanner = AdState::Error;
  } else if (placement == mData.mRewardPlacementId) {
    mStateReward = AdState::Error;
    mResultReward = AdResult::Error;
  } else if (placement == mData.mInterstitialPlacementId) {
    mStateInterstitial = AdState::Error;
    mResultInterstitial = AdResult::Error;
  }
}

void PlacementAdapter::OnShowComplete(const std::string& placement) {
  // Every completion counts, a skipped one included.
  if (placement == mData.mRewardPlacementId) {
    // Leaving Showing is what ends the wait in ShowFullScreen, which then returns the result set
    // here.
    mStateReward = AdState::Closed;
    mResultReward = AdResult::Success;
  } else if (placement == mData.mInterstitialPlacementId) {
    mStateInterstitial = AdState::Closed;
    mResultInterstitial = AdResult::Success;
  }
}

Engine::Task<bool> PlacementAdapter::Initialize() {
  if (mState == State::Ready) {
    co_return true;
  }
  if (mState == State::Initializing) {
    // Another request started it: wait for the same answer.
    Engine::Ref<PlacementAdapter> waiting(this);
    const auto* me = &waiting;  // co_await lambdas capture no handle (GCC 12)
    co_await WaitWhileAtMost([me] { return *me && (*me)->mState == State::Initializing; },
                             mInitTimeout);
    co_return mState == State::Ready;
  }
  mState = State::Initializing;
  mInitFailed = false;
  // Without entries the ids are blank, and the network is still asked to initialise.
  mData = mDatas.empty() ? Data{} : mDatas[0];
  EnsureClient();
  mClient->Initialize(mData.mGameId, false, mListener);
  Engine::Ref<PlacementAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  // The wait ends on success, on a reported failure, on destruction or at the time limit; a false
  // return means the limit was reached.
  const bool answered = co_await WaitWhileAtMost(
      [me] { return *me && (*me)->mState == State::Initializing && !(*me)->mInitFailed; },
      mInitTimeout);
  if (!answered || mInitFailed) {
    if (!answered) {
      Engine::Log::Warning(Name() + ": initialisation did not answer");
    }
    mState = State::Idle;  // a later request tries again
    co_return false;
  }
  co_return true;
}

Engine::Task<bool> PlacementAdapter::ShowBanner(bool is_preload) {
  EnsureClient();
  if (mClient->IsShowing()) {
    co_return true;
  }
  // A load starts from Idle only, so a show that follows a preload joins the load already under
  // way or uses its finished banner.
  if (mStateBanner == AdState::Idle) {
    mStateBanner = AdState::Loading;
    mClient->BannerSetPosition(mBannerPosition);
    Engine::Ref<PlacementAdapter> self(this);
    mClient->BannerLoad(
        mData.mBannerPlacementId,
        [self] {
          if (self) {
            self->OnLoaded(self->mData.mBannerPlacementId);
          }
        },
        [self](const std::string& message) {
          if (self) {
            self->OnFailed(self->mData.mBannerPlacementId, message);
          }
        });
  }
  if (is_preload) {
    co_return true;
  }
  Engine::Ref<PlacementAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  if (!co_await WaitWhileAtMost(
          [me] {
            return *me && !(*me)->mClient->BannerIsLoaded() &&
                   (*me)->mStateBanner != AdState::Error;
          },
          mLoadTimeout)) {
    mStateBanner = AdState::Error;
  }
  if (mStateBanner == AdState::Error) {
    // Reports a failure once, including one left by an earlier preload, then lets the next request
    // load again.
    mStateBanner = AdState::Idle;
    co_return false;
  }
  mStateBanner = AdState::Showing;
  mClient->BannerShow(mData.mBannerPlacementId);
  co_return true;
}

void PlacementAdapter::HideBanner() {
  if (mClient) {
    mClient->BannerHide(false);
    mClient->BannerHide(true);
  }
  // Back to Idle, so the next ShowBanner loads the banner anew.
  mStateBanner = AdState::Idle;
}

// `state` and `result` refer to the members of one ad kind, which the callbacks change during the
// waits. A normal request moves the state from Idle through Loading, Loaded, Showing and Closed,
// and back to Idle.
Engine::Task<AdResult> PlacementAdapter::ShowFullScreen(AdState& state, AdResult& result,
                                                        const std::string& placement,
                                                        bool is_interstitial, bool is_preload) {
  EnsureClient();
  // A failed preload is reported by the request that finds it.
  result = state == AdState::Error ? AdResult::Error : AdResult::Cancel;
  if (state == AdState::Idle) {
    state = AdState::Loading;
    mClient->Load(placement, mListener);
  }
  if (is_preload) {
    // Returns with the state still Loading or Loaded, for the later show request to pick up.
    co_return AdResult::Wait;
  }
  Engine::Ref<PlacementAdapter> self(this);
  const auto* me = &self;  // co_await lambdas capture no handle (GCC 12)
  AdState* kind = &state;
  if (!co_await WaitWhileAtMost([me, kind] { return *me && *kind == AdState::Loading; },
                                mLoadTimeout)) {
    state = AdState::Error;  // a load that never answered failed
    result = AdResult::Error;
  }
  if (state == AdState::Loaded) {
    state = AdState::Showing;
    // An interstitial counts as a success once its show starts, though a reported failure still
    // overwrites that with Error. A reward stays at Cancel until OnShowComplete.
    if (is_interstitial) {
      result = AdResult::Success;
    }
    mClient->Show(placement, mListener);
    if (!co_await WaitWhileAtMost([me, kind] { return *me && *kind == AdState::Showing; },
                                  mShowTimeout)) {
      Engine::Log::Warning(Name() + ": the ad did not end; closed");
      if (CreativeView* view = mClient->ShowingView()) {
        // Dismiss removes the view without calling its end callback, so the Error below stands.
        view->Dismiss();
      }
      result = AdResult::Error;
    }
  }
  // Whatever the outcome, the next request starts with a fresh load.
  state = AdState::Idle;
  co_return result;
}

Engine::Task<AdResult> PlacementAdapter::ShowReward(bool is_preload) {
  co_return co_await ShowFullScreen(mStateReward, mResultReward, mData.mRewardPlacementId, false,
                                    is_preload);
}

Engine::Task<AdResult> PlacementAdapter::ShowInterstitial(bool is_preload) {
  co_return co_await ShowFullScreen(mStateInterstitial, mResultInterstitial,
                                    mData.mInterstitialPlacementId, true, is_preload);
}

}  // namespace App::Ads
