#pragma once

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "ads/consent.h"
#include "ads/creative.h"
#include "ads/placement_adapter.h"
#include "ads/unit_adapter.h"
#include "app/app_root.h"
#include "app_fixture.h"
#include "core/manager.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/prefs/pref_store.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"

namespace Testing {

// The application root with both ad networks on and the consent answer
// already stored (Allowed unless a test says otherwise). Saved values set
// in mPresets are in the store before the root is built, as after an
// earlier launch.
class AdsFixture : public AppFixture {
 protected:
  void SetUp() override;
  // A failed test prints what the networks logged.
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& logged : mLog) {
        std::fprintf(stderr, "  log: %s\n", logged.text.c_str());
      }
    }
    AppFixture::TearDown();
  }
  void Configure(App::AppRootOptions& options) override;
  void OnBuilt() override;
  // The networks are off while the title starts (its banner request finds
  // none) and on once it has settled, so each test starts with untouched
  // adapters and no ad on screen.
  void OnStarted() override;
  void EnableNetworks();

  App::Ads::Manager* Ads() const { return App::Manager::Instance()->Ads(); }
  App::Ads::UnitAdapter* Unit() const;
  App::Ads::PlacementAdapter* Placement() const;
  // Sets a network's test control ("" clears it).
  static void SetControl(const std::string& network, const std::string& controls);
  // A file of this test process alone (tests run in parallel processes).
  static std::filesystem::path TempPath(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    return std::filesystem::path(::testing::TempDir()) /
           ("wt_" + stem + "_" + name + "_" + std::to_string(::getpid()));
  }
  // Short waits so that "never answers" cases end quickly.
  static constexpr float kShowTimeout = 8;
  void ShortenTimeouts(float seconds);

  // The full-screen creative on screen, if any (either network).
  App::Ads::CreativeView* ShowingCreative() const;
  // Steps until a creative shows; with `watch` lets its countdown run out
  // first, then presses its close button.
  bool CloseCreative(bool watch);
  // Steps like the base fixture, but gives the feed's reading thread real
  // time while one runs (frames here pass far faster than real ones).
  bool StepUntil(const std::function<bool()>& done, int max_frames = 10000) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) {
        return true;
      }
      while (App::Ads::PlacementNetwork::Client::FetchesInFlight() > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      Step();
    }
    return done();
  }
  // A full-screen request whose creative the player watches to the end (or
  // skips); nothing when no creative showed or the request did not end.
  std::optional<bool> Watch(App::Ads::AdType type, bool watch) {
    std::optional<bool> delivered;
    Ads()->Show(
        type, [&delivered](bool ok) { delivered = ok; }, true, false);
    if (!CloseCreative(watch) || !StepUntil([&] { return delivered.has_value(); })) {
      return std::nullopt;
    }
    return delivered;
  }
  // Runs the request to its end; nothing when it did not end in time.
  std::optional<bool> Request(App::Ads::AdType type, bool is_wait_remote_config = true,
                              bool is_preload = false, int max_frames = 3000);
  // Steps a task to its end.
  template <class T>
  std::optional<T> Await(Engine::Task<T> task, int max_frames = 3000);

  std::vector<std::pair<std::string, std::string>> mPresets;  // key, int text
  int mConsentAnswer = static_cast<int>(App::Ads::ConsentForm::Answer::Allowed);
  bool mConsentForm = false;
  bool mRemoteConfigEnabled = true;
  std::filesystem::path mRemoteOverride;
  std::unique_ptr<Engine::PrefStore> mNextStore;
};

inline void AdsFixture::SetUp() {
  App::Ads::PlacementNetwork::Client::SetFeedAddress("");
  AppFixture::SetUp();
}

inline void AdsFixture::Configure(App::AppRootOptions& options) {
  options.ad_networks = false;
  options.consent_form = mConsentForm;
  auto store = mNextStore ? std::move(mNextStore) : Engine::PrefStore::OpenInMemory();
  if (mConsentAnswer != 0) {
    store->SetInt(App::Ads::ConsentForm::kAnswerKey, mConsentAnswer);
  }
  for (const auto& [key, value] : mPresets) {
    store->SetString(key, value);
  }
  options.prefs = std::move(store);
  options.remote_config_override = mRemoteOverride;
}

inline void AdsFixture::OnBuilt() {
  App::Manager::Instance()->RemoteConfig()->IsEnable = mRemoteConfigEnabled;
}

inline void AdsFixture::OnStarted() {
  Ads()->HideBanner();
  StepSeconds(0.5);
  EnableNetworks();
}

inline void AdsFixture::EnableNetworks() {
  for (const auto& ad : Ads()->mAds) {
    ad->Enable = true;
  }
}

inline App::Ads::UnitAdapter* AdsFixture::Unit() const {
  return dynamic_cast<App::Ads::UnitAdapter*>(Ads()->mAds[0].Get());
}

inline App::Ads::PlacementAdapter* AdsFixture::Placement() const {
  return dynamic_cast<App::Ads::PlacementAdapter*>(Ads()->mAds[1].Get());
}

inline void AdsFixture::SetControl(const std::string& network, const std::string& controls) {
  App::Command::Value value;
  value.mValues[""] = controls;
  ASSERT_TRUE(App::Command::Execute(network + "Fault", value));
}

inline void AdsFixture::ShortenTimeouts(float seconds) {
  for (const auto& ad : Ads()->mAds) {
    ad->mInitTimeout = seconds;
    ad->mLoadTimeout = seconds;
    // Longer than a creative's countdown, so that a watched ad still ends.
    ad->mShowTimeout = kShowTimeout;
  }
}

inline App::Ads::CreativeView* AdsFixture::ShowingCreative() const {
  if (auto* ad = Unit()->RewardAd(); ad && ad->View()) {
    return ad->View();
  }
  for (auto* view : mWorld->FindObjectsOfType<App::Ads::CreativeView>()) {
    if (view->GetKind() != App::Ads::CreativeView::Kind::Banner && !view->IsDestroying()) {
      return view;
    }
  }
  return nullptr;
}

inline bool AdsFixture::CloseCreative(bool watch) {
  if (!StepUntil([this] { return ShowingCreative() != nullptr; }, 600)) {
    return false;
  }
  if (watch) {
    StepUntil([this] { return !ShowingCreative() || ShowingCreative()->IsCountdownDone(); }, 1200);
  }
  App::Ads::CreativeView* view = ShowingCreative();
  if (!view) {
    return false;
  }
  view->Close();
  return true;
}

inline std::optional<bool> AdsFixture::Request(App::Ads::AdType type, bool is_wait_remote_config,
                                               bool is_preload, int max_frames) {
  std::optional<bool> delivered;
  Ads()->Show(
      type, [&delivered](bool ok) { delivered = ok; }, is_wait_remote_config, is_preload);
  StepUntil([&] { return delivered.has_value(); }, max_frames);
  return delivered;
}

template <class T>
std::optional<T> AdsFixture::Await(Engine::Task<T> task, int max_frames) {
  std::optional<T> result;
  auto wrapper = [](Engine::Task<T> inner, std::optional<T>* out) -> Engine::Task<> {
    *out = co_await std::move(inner);
  };
  wrapper(std::move(task), &result).Forget();
  StepUntil([&] { return result.has_value(); }, max_frames);
  return result;
}

}  // namespace Testing
