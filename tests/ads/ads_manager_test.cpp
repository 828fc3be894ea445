/*
 * Sends requests to the ad manager and checks what comes back to the game: the delivered flag, the
 * analytics events, the sound level, the cover and the views on screen. A test sets switches or
 * controls on the networks first, then calls Show and steps frames until the callback fires or a
 * creative has to be closed. Settings that are read while the application is built, such as the
 * consent answer or the remote override, take effect only after a Restart. The events go to a file
 * of the test's own, which Statuses reads back in the order written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include "ads_fixture.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "online/analytics.h"
#include "online/remote_config.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/input_link.h"

namespace {

using App::Ads::AdType;
using Testing::AdsFixture;

// Analytics events written while a test runs.
class AdsManagerTest : public AdsFixture {
 protected:
  // The sink is set after the base set-up, so nothing reported during that set-up reaches the
  // file. A file left at the same path is removed first, or its events would be counted with this
  // run's.
  void SetUp() override {
    AdsFixture::SetUp();
    mEvents = TempPath("events.jsonl").string();
    std::remove(mEvents.c_str());
    Analytics::SetSinkFile(mEvents);
  }
  // Lets go of the sink before the application is torn down, so events from the teardown are not
  // added to this test's file.
  void TearDown() override {
    Analytics::SetSinkFile({});
    AdsFixture::TearDown();
  }
  // Reads the whole file again on each call, so it can be used at any point of a test. Parsing
  // runs without exceptions: a malformed line gives a discarded value, which is not an object and
  // is passed over. An object without a "name" counts as an empty name, and one without a "value"
  // adds an empty status.
  std::vector<std::string> Statuses(const std::string& event) const {
    std::vector<std::string> statuses;
    std::ifstream in(mEvents);
    std::string line;
    while (std::getline(in, line)) {
      auto doc = nlohmann::json::parse(line, nullptr, false);
      if (doc.is_object() && doc.value("name", "") == event) {
        statuses.push_back(doc.value("value", ""));
      }
    }
    return statuses;
  }
  void WatchOnce(bool watch) { ASSERT_TRUE(CloseCreative(watch)); }
  std::string mEvents;
};

// ---- fallback over the networks ---------------------------------------------------

struct FallbackCase {
  // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
  // digits and underscores only.
  const char* name;
  std::string unit_controls;
  std::string placement_controls;
  bool delivered;
  std::vector<std::string> statuses;  // "game_ads_reward" events, in order
};

class FallbackTest : public AdsManagerTest, public ::testing::WithParamInterface<FallbackCase> {};

// The first wait ends on an answer or on a creative, because some cases fail without showing
// anything. Only when there is no answer yet is a creative watched and closed; the second wait
// then collects the result.
TEST_P(FallbackTest, RewardRequestTriesTheNetworksInOrder) {
  const FallbackCase& c = GetParam();
  ShortenTimeouts(1);
  SetControl("UnitAdapter", c.unit_controls);
  SetControl("PlacementAdapter", c.placement_controls);
  std::optional<bool> delivered;
  Ads()->Show(
      AdType::Reward, [&](bool ok) { delivered = ok; }, true, false);
  // Whichever network shows, the player watches to the end.
  StepUntil([&] { return delivered.has_value() || ShowingCreative() != nullptr; }, 600);
  if (!delivered) {
    ASSERT_TRUE(CloseCreative(true));
  }
  ASSERT_TRUE(StepUntil([&] { return delivered.has_value(); }, 600));
  EXPECT_EQ(*delivered, c.delivered);
  EXPECT_EQ(Statuses("game_ads_reward"), c.statuses);
}

// A network that does not start adds no event. With "hang_init" the unit network runs into its 1 s
// limit and only the other network's "success" is written; with "fail_init" on the second network
// only the unit's "error" is.
INSTANTIATE_TEST_SUITE_P(
    Networks, FallbackTest,
    ::testing::Values(
        FallbackCase{"FirstNetworkDelivers", "", "", true, {"success"}},
        // A show failure is an error: the next network is tried.
        FallbackCase{"UnitShowFailsPlacementDelivers", "fail_show", "", true, {"error", "success"}},
        // The unit network reports a failed load as a cancel: no fallback.
        FallbackCase{"UnitLoadFailsNoFallback", "fail_load", "", false, {"ignore"}},
        FallbackCase{"UnitSilentAtStartPlacementDelivers", "hang_init", "", true, {"success"}},
        FallbackCase{
            "PlacementLoadFailureIsAnError", "fail_show", "fail_load", false, {"error", "error"}},
        FallbackCase{"PlacementFailsToStart", "fail_show", "fail_init", false, {"error"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, NetworkSwitchedOffRemotelyIsPassedOver) {
  mRemoteOverride = TempPath("config.json");
  {
    // The inner block closes the stream, so the file is complete on disk before the restart reads
    // it.
    std::ofstream out(mRemoteOverride);
    out << R"({"UnitAdapter": false})";
  }
  // Configure passes the override path to the application root, so setting the member has no
  // effect until the root is built again.
  Restart();
  SetControl("UnitAdapter", "fail_show");  // would fail if it were asked
  EXPECT_EQ(Watch(AdType::Reward, true), std::optional<bool>(true));
  // Idle shows that the network was not even started, which is stronger than a request that was
  // made and failed.
  EXPECT_EQ(Unit()->InitState(), App::Ads::Base::State::Idle);
  EXPECT_EQ(Statuses("game_ads_reward"), (std::vector<std::string>{"success"}));
}

TEST_F(AdsManagerTest, EveryNetworkOffReportsFalse) {
  for (const auto& ad : Ads()->mAds) {
    ad->Enable = false;
  }
  // Request gives an empty optional when no answer came in time, so comparing with false also
  // proves that the callback ran.
  EXPECT_EQ(Request(AdType::Reward), std::optional<bool>(false));
  EXPECT_EQ(Unit()->InitState(), App::Ads::Base::State::Idle);
}

TEST_F(AdsManagerTest, NoAdsOrAdvertisingOffSucceedsAtOnce) {
  App::Command::Value on;
  on.mValues[""] = "true";
  ASSERT_TRUE(App::Command::Execute("NoAds", on));
  std::optional<bool> delivered;
  Ads()->Show(AdType::Reward, [&](bool ok) { delivered = ok; });
  // No frame is stepped between Show and this check, so the callback must have run inside Show
  // itself.
  EXPECT_EQ(delivered, std::optional<bool>(true));
  App::Command::Value off;
  off.mValues[""] = "false";
  // Switched back so that the second half depends on mIsEnable alone.
  ASSERT_TRUE(App::Command::Execute("NoAds", off));

  Ads()->mIsEnable = false;
  delivered.reset();
  Ads()->Show(AdType::Interstitial, [&](bool ok) { delivered = ok; });
  EXPECT_EQ(delivered, std::optional<bool>(true));
  EXPECT_EQ(Unit()->InitState(), App::Ads::Base::State::Idle);
}

// ---- interstitial interval ----------------------------------------------------------

TEST_F(AdsManagerTest, SecondInterstitialWithinTheIntervalIsDeliveredWithoutAnAd) {
  // The creative is skipped here, and an interstitial still counts as delivered; a skipped reward
  // ad does not.
  ASSERT_EQ(Watch(AdType::Interstitial, false), std::optional<bool>(true));
  // 180 s shipped; the second request comes well within it.
  EXPECT_GT(Ads()->NextInsteTime(), Engine::Time::unscaledTime() + 170);
  std::optional<bool> second;
  Ads()->Show(
      AdType::Interstitial, [&](bool ok) { second = ok; }, true, false);
  ASSERT_TRUE(StepUntil([&] { return second.has_value(); }, 60));
  EXPECT_TRUE(*second);
  EXPECT_EQ(ShowingCreative(), nullptr);
  // The single "success" belongs to the first request. The second was answered true by the
  // interval and wrote no event.
  EXPECT_EQ(Statuses("game_ads_interstitial"), (std::vector<std::string>{"success"}));
}

// The unit network's failed show already starts the interval. When the request moves on to the
// next network it is therefore capped, which counts as delivered: the result is true with no
// creative and with one "error" as the only event.
TEST_F(AdsManagerTest, FailedInterstitialStartsTheIntervalSoTheNextNetworkIsCapped) {
  SetControl("UnitAdapter", "fail_show");
  EXPECT_EQ(Request(AdType::Interstitial), std::optional<bool>(true));
  EXPECT_EQ(ShowingCreative(), nullptr);
  EXPECT_EQ(Statuses("game_ads_interstitial"), (std::vector<std::string>{"error"}));
}

TEST_F(AdsManagerTest, RewardWhileTheConfigurationIsNotReadyAndNotAwaitedReportsFalse) {
  mRemoteConfigEnabled = false;
  Restart();
  EXPECT_FALSE(App::Manager::Instance()->RemoteConfig()->IsReady());
  // The second argument is false, so the request must not wait for the configuration; it has to
  // answer false instead of hanging.
  EXPECT_EQ(Request(AdType::Reward, false), std::optional<bool>(false));
}

// ---- consent ------------------------------------------------------------------------

TEST_F(AdsManagerTest, RefusedConsentTouchesNoNetwork) {
  mConsentAnswer = static_cast<int>(App::Ads::ConsentForm::Answer::Refused);
  Restart();
  EXPECT_EQ(Request(AdType::Reward), std::optional<bool>(false));
  EXPECT_EQ(Request(AdType::Banner), std::optional<bool>(false));
  EXPECT_EQ(Unit()->InitState(), App::Ads::Base::State::Idle);
  EXPECT_EQ(Placement()->InitState(), App::Ads::Base::State::Idle);
  EXPECT_FALSE(Ads()->IsBusy());
}

// ---- the game is never left silent or covered ----------------------------------------

struct EndCase {
  const char* name;
  std::string controls;  // on both networks
  bool watch;            // a creative shows; watch it to the end or skip it
  bool delivered;
};

class FullScreenEndTest : public AdsManagerTest, public ::testing::WithParamInterface<EndCase> {};

// While a request is busy the master volume is 0. However the request ends, by an answer, a skip,
// a failure or a time limit, the earlier volume has to come back and the loading icon and creative
// have to be gone.
TEST_P(FullScreenEndTest, SoundAndScreenComeBack) {
  const EndCase& c = GetParam();
  ShortenTimeouts(1);
  SetControl("UnitAdapter", c.controls);
  SetControl("PlacementAdapter", c.controls);
  Engine::AudioEngine& audio = Engine::AudioEngine::Shared();
  // A level other than 1 shows that the earlier volume is restored, not merely set to full.
  audio.SetMasterVolume(0.8f);

  std::optional<bool> delivered;
  Ads()->Show(
      AdType::Reward, [&](bool ok) { delivered = ok; }, true, false);
  ASSERT_TRUE(StepUntil([&] { return Ads()->IsBusy(); }, 60));
  EXPECT_EQ(audio.MasterVolume(), 0.0f);
  // Both networks may run into their show limit before the request ends.
  const int budget = static_cast<int>(2.5 * kShowTimeout * 60);
  // The budget is 2.5 * 8 * 60 = 1200 frames, or 20 s at 60 frames a second. Two show limits of 8
  // s take 16 s, which leaves 4 s for starting and loading.
  ASSERT_TRUE(StepUntil([&] { return delivered.has_value() || ShowingCreative(); }, budget));
  // Only the cases without controls press the close button. In the others the request must come to
  // its end without the player.
  if (ShowingCreative() && c.controls.empty()) {
    ASSERT_TRUE(CloseCreative(c.watch));
  }
  ASSERT_TRUE(StepUntil([&] { return delivered.has_value(); }, budget));
  EXPECT_EQ(*delivered, c.delivered);
  EXPECT_FALSE(Ads()->IsBusy());
  EXPECT_FALSE(Ads()->mLoadingIcon->ActiveSelf());
  EXPECT_EQ(audio.MasterVolume(), 0.8f);
  EXPECT_EQ(ShowingCreative(), nullptr);
  // The audio engine is shared, so the level is put back for whatever test runs next in this
  // process.
  audio.SetMasterVolume(1);
}

INSTANTIATE_TEST_SUITE_P(Ends, FullScreenEndTest,
                         ::testing::Values(EndCase{"Watched", "", true, true},
                                           EndCase{"Skipped", "", false, false},
                                           EndCase{"LoadFails", "fail_load", false, false},
                                           EndCase{"ShowFails", "fail_show", false, false},
                                           EndCase{"StartNeverAnswers", "hang_init", false, false},
                                           EndCase{"LoadNeverAnswers", "hang_load", false, false},
                                           EndCase{"ShowNeverEnds", "hang_show", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, TornDownRequestLeavesNoSilence) {
  Engine::AudioEngine& audio = Engine::AudioEngine::Shared();
  audio.SetMasterVolume(1);
  // An empty callback is passed, so the request must cope with having nobody to report to.
  Ads()->Show(AdType::Reward, {}, true, false);
  ASSERT_TRUE(StepUntil([&] { return Ads()->IsBusy(); }, 60));
  ASSERT_EQ(audio.MasterVolume(), 0.0f);
  // The request is still running here, so it cannot restore the volume by finishing; its teardown
  // has to do it.
  Restart();  // the world and its tasks go
  EXPECT_EQ(audio.MasterVolume(), 1.0f);
}

TEST_F(AdsManagerTest, BackKeyDoesNothingWhileTheCoverIsUp) {
  auto* root = App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes);
  ASSERT_NE(root, nullptr);
  auto* back = App::UI::BackButton::Create(root->GetTransform());
  ASSERT_NE(back, nullptr);
  int pressed = 0;
  back->StartControl([&] { pressed++; });
  ASSERT_TRUE(App::UI::InputLink::InvokeBack());
  EXPECT_EQ(pressed, 1);

  // Hanging loads on both networks keep the request busy, and so the cover up, while the back key
  // is tried.
  SetControl("UnitAdapter", "hang_load");
  SetControl("PlacementAdapter", "hang_load");
  Ads()->Show(AdType::Reward, {}, true, false);
  ASSERT_TRUE(StepUntil([&] { return Ads()->IsBusy(); }, 60));
  // Sets the handler again, so the unchanged count below cannot come from a handler used up by the
  // first press.
  back->StartControl([&] { pressed++; });
  App::UI::InputLink::InvokeBack();
  EXPECT_EQ(pressed, 1);
}

// ---- banners ------------------------------------------------------------------------------

TEST_F(AdsManagerTest, BannerStaysUpUntilHiddenThenPreloads) {
  Ads()->Show(AdType::Banner, {}, true, false);
  ASSERT_TRUE(StepUntil([&] { return Unit()->Banner() && Unit()->Banner()->IsShowing(); }));
  EXPECT_TRUE(Ads()->IsShowingBanner());
  // A banner has no countdown that ends it: it must still be up 120 frames later.
  Step(120);
  EXPECT_TRUE(Unit()->Banner()->IsShowing());
  Ads()->HideBanner();
  ASSERT_TRUE(StepUntil([&] { return !Ads()->IsShowingBanner(); }, 10));
  Step();
  EXPECT_EQ(Unit()->Banner(), nullptr);
  EXPECT_TRUE(mWorld->FindObjectsOfType<App::Ads::CreativeView>().empty());
}

TEST_F(AdsManagerTest, HideBeforeTheBannerLoadedHidesItAsSoonAsItShows) {
  Ads()->Show(AdType::Banner, {}, true, false);
  Step();
  // One frame after the request the banner is not up yet. The hide has to be remembered until it
  // is, and the 120 frames after it give a late banner time to appear.
  Ads()->HideBanner();
  Step(120);
  EXPECT_FALSE(Ads()->IsShowingBanner());
  EXPECT_EQ(Unit()->Banner(), nullptr);
  EXPECT_TRUE(mWorld->FindObjectsOfType<App::Ads::CreativeView>().empty());
}

TEST_F(AdsManagerTest, BannerComesBackAfterTheBackground) {
  Ads()->Show(AdType::Banner, {}, true, false);
  ASSERT_TRUE(StepUntil([&] { return Unit()->Banner() && Unit()->Banner()->IsShowing(); }));
  // The first banner's on-screen view, by handle: a new banner may reuse the
  // old one's address.
  const auto views = mWorld->FindObjectsOfType<App::Ads::CreativeView>();
  ASSERT_EQ(views.size(), 1u);
  const Engine::Ref<App::Ads::CreativeView> first_view(views[0]);
  mWorld->SendApplicationPause(true);
  mWorld->SendApplicationPause(false);
  // The handle turns false once the first view is destroyed, so this waits for the old banner to
  // go and for a new one to exist.
  ASSERT_TRUE(StepUntil([&] { return !first_view && Unit()->Banner(); }, 300));
  ASSERT_TRUE(StepUntil([&] { return Unit()->Banner()->IsShowing(); }, 120));
  // A few more frames, then exactly one view: the old and the new banner must not be left side by
  // side.
  Step(10);
  EXPECT_EQ(mWorld->FindObjectsOfType<App::Ads::CreativeView>().size(), 1u);
}

TEST_F(AdsManagerTest, NoBannerNoRestore) {
  mWorld->SendApplicationPause(true);
  mWorld->SendApplicationPause(false);
  Step(120);
  EXPECT_EQ(Unit()->Banner(), nullptr);
  // Coming back from the background must not start a network when no banner was up before.
  EXPECT_EQ(Unit()->InitState(), App::Ads::Base::State::Idle);
}

TEST_F(AdsManagerTest, RewardedShowPreloadsTheNextAd) {
  ASSERT_EQ(Watch(AdType::Reward, true), std::optional<bool>(true));
  // By the time the watched ad has been reported, loading of the next one has already begun, with
  // no request from the game.
  EXPECT_EQ(Unit()->RewardState(), App::Ads::AdState::Loading);
  ASSERT_TRUE(StepUntil([&] { return Unit()->RewardState() == App::Ads::AdState::Loaded; }));
  // A preload reports nothing to analytics.
  EXPECT_EQ(Statuses("game_ads_reward"), (std::vector<std::string>{"success"}));
}

}  // namespace
