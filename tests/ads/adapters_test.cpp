/*
 * Checks how the two ad adapters load, show, fail and time out, and how the placement network
 * treats its feed. The adapter cases run once per network: a test initialises the adapter, may
 * force a fault with SetControl, then either awaits a request or uses Start and Finish to close
 * the creative in between. States are checked along the way, since they decide whether the next
 * request loads, waits or ends at once. The feed cases write a file and expect a failed load, and
 * a last test reads the parsed values directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ads_fixture.h"

namespace {

using App::Ads::AdResult;
using App::Ads::AdState;
using App::Ads::Base;

// Both adapters go through the same life; where their failure results
// differ the case says so.
struct AdapterCase {
  const char* name;
  int index;                   // 0 = unit adapter, 1 = placement adapter
  AdResult after_failed_load;  // what a request finds after a failed preload
};

class AdapterTest : public Testing::AdsFixture, public ::testing::WithParamInterface<AdapterCase> {
 protected:
  // The index is a position in the manager's mAds, so the cases below depend on the unit adapter
  // being first and the placement adapter second.
  Base* Adapter() const { return Ads()->mAds[GetParam().index].Get(); }
  std::string Network() const { return Adapter()->Name(); }
  void Initialize() { ASSERT_EQ(Await(Adapter()->Initialize()), std::optional<bool>(true)); }
  // Starts a request without waiting for it; its result lands in mResult.
  void Start(bool interstitial) {
    // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
    // parameters into its frame, whereas captures would live in the lambda object, which is gone
    // once Start returns.
    auto task = [](Base* ad, bool inter, std::optional<AdResult>* out) -> Engine::Task<> {
      if (inter) {
        *out = co_await ad->ShowInterstitial(false);
      } else {
        *out = co_await ad->ShowReward(false);
      }
    };
    // The result is written through this pointer later, during the steps of Finish. mResult is not
    // cleared between requests, so a test that starts a second one must reset it first.
    task(Adapter(), interstitial, &mResult).Forget();
  }
  // The player watches the creative to the end (or closes it early).
  std::optional<AdResult> Finish(bool watch) {
    // With no creative to close, the empty result differs from every AdResult, so the caller's
    // comparison fails.
    if (!CloseCreative(watch)) {
      return std::nullopt;
    }
    StepUntil([this] { return mResult.has_value(); }, 10);
    return mResult;
  }
  std::optional<AdResult> mResult;
};

TEST_P(AdapterTest, PreloadThenShowPaysAfterTheCountdown) {
  Initialize();
  // A preload answers Wait at once and goes on loading in the background; the state has to be
  // polled for its end.
  EXPECT_EQ(Await(Adapter()->ShowReward(true), 1), std::optional<AdResult>(AdResult::Wait));
  EXPECT_EQ(Adapter()->RewardState(), AdState::Loading);
  ASSERT_TRUE(StepUntil([&] { return Adapter()->RewardState() == AdState::Loaded; }, 300));

  Start(false);
  // The loaded ad needs a step before it counts as showing.
  Step();
  EXPECT_EQ(Adapter()->RewardState(), AdState::Showing);
  EXPECT_EQ(Finish(true), AdResult::Success);
  EXPECT_EQ(Adapter()->RewardState(), AdState::Idle);
}

TEST_P(AdapterTest, SkippedRewardedAdIsNotPaidOnTheUnitNetwork) {
  Initialize();
  // No preload came before, so this one request both loads and shows.
  Start(false);
  // The placement network reports every completion, a skipped one too.
  EXPECT_EQ(Finish(false), GetParam().index == 0 ? AdResult::Cancel : AdResult::Success);
}

TEST_P(AdapterTest, RequestDuringAPreloadShowsThatLoad) {
  Initialize();
  // Only the preload's side effect matters here, so its result is dropped. The state is already
  // Loading on the next line, without a step in between.
  Adapter()->ShowReward(true).Forget();
  ASSERT_EQ(Adapter()->RewardState(), AdState::Loading);
  Start(false);
  EXPECT_EQ(Adapter()->RewardState(), AdState::Loading);  // no second load started
  EXPECT_EQ(Finish(true), AdResult::Success);
}

TEST_P(AdapterTest, FailedPreloadEndsTheNextRequestAtOnceAndTheOneAfterLoadsAfresh) {
  Initialize();
  SetControl(Network(), "fail_load");
  Adapter()->ShowReward(true).Forget();
  ASSERT_TRUE(StepUntil([&] { return Adapter()->RewardState() == AdState::Error; }, 300));
  // Cleared before the next request, so that its failure can only come from the remembered Error
  // state and not from a new failing load.
  SetControl(Network(), "");

  // The small limit of 2 shows that the request ends without waiting for a load. It also uses up
  // the error: the state is Idle afterwards, which lets the following request load again.
  EXPECT_EQ(Await(Adapter()->ShowReward(false), 2),
            std::optional<AdResult>(GetParam().after_failed_load));
  EXPECT_EQ(Adapter()->RewardState(), AdState::Idle);

  Start(false);
  EXPECT_EQ(Adapter()->RewardState(), AdState::Loading);
  EXPECT_EQ(Finish(true), AdResult::Success);
}

TEST_P(AdapterTest, ShowFailureIsAnError) {
  Initialize();
  SetControl(Network(), "fail_show");
  EXPECT_EQ(Await(Adapter()->ShowReward(false)), std::optional<AdResult>(AdResult::Error));
  // A failed show must return to Idle and not stay in Showing, or the adapter could not take
  // another request.
  EXPECT_EQ(Adapter()->RewardState(), AdState::Idle);
}

TEST_P(AdapterTest, InterstitialCountsAsShownWhenClosedEarly) {
  Initialize();
  Start(true);
  // An interstitial pays nothing, so closing it early is no cancel, unlike a rewarded ad on the
  // unit network.
  EXPECT_EQ(Finish(false), AdResult::Success);
}

TEST_P(AdapterTest, SecondBannerRequestKeepsTheFirstBanner) {
  Initialize();
  ASSERT_EQ(Await(Adapter()->ShowBanner(false)), std::optional<bool>(true));
  // Counts the creative views in the world, which would reveal a second banner even if the adapter
  // only kept track of one.
  const auto banners = [&] { return mWorld->FindObjectsOfType<App::Ads::CreativeView>().size(); };
  ASSERT_EQ(banners(), 1u);
  EXPECT_EQ(Await(Adapter()->ShowBanner(false)), std::optional<bool>(true));
  // Gives a wrongly started second load time to put up its banner before the count.
  Step(30);
  EXPECT_EQ(banners(), 1u);
  Adapter()->HideBanner();
  // The view is counted as gone only after a step, so the count waits for one.
  Step();
  EXPECT_EQ(banners(), 0u);
  EXPECT_EQ(Adapter()->BannerState(), AdState::Idle);
}

TEST_P(AdapterTest, FailedBannerReportsFalseAndTheNextOneLoads) {
  Initialize();
  SetControl(Network(), "fail_load");
  EXPECT_EQ(Await(Adapter()->ShowBanner(false)), std::optional<bool>(false));
  SetControl(Network(), "");
  EXPECT_EQ(Await(Adapter()->ShowBanner(false)), std::optional<bool>(true));
  EXPECT_EQ(mWorld->FindObjectsOfType<App::Ads::CreativeView>().size(), 1u);
}

TEST_P(AdapterTest, NetworkThatNeverAnswersEndsEveryWait) {
  // Shortened so that each hang below runs into its timeout within the 200 that Await allows. The
  // show timeout is set separately on the adapter.
  ShortenTimeouts(1);
  Adapter()->mShowTimeout = 1;
  SetControl(Network(), "hang_init");
  EXPECT_EQ(Await(Adapter()->Initialize(), 200), std::optional<bool>(false));
  // Replaces the start hang before Initialize is called again; that this call succeeds also shows
  // that a timed-out start can be retried.
  SetControl(Network(), "hang_load");
  Initialize();
  // A load that times out gives the same result as one that fails, so it differs per network. A
  // show that times out is an Error on both, as checked below.
  EXPECT_EQ(Await(Adapter()->ShowReward(false), 200),
            std::optional<AdResult>(GetParam().after_failed_load));
  EXPECT_EQ(Await(Adapter()->ShowBanner(false), 200), std::optional<bool>(false));
  SetControl(Network(), "hang_show");
  EXPECT_EQ(Await(Adapter()->ShowReward(false), 200), std::optional<AdResult>(AdResult::Error));
  EXPECT_EQ(Adapter()->RewardState(), AdState::Idle);
}

// The name of each case becomes the suffix of its test names, so it must be unique and free of
// spaces and punctuation. The results differ because a failed load is a Cancel on the unit network
// and an Error on the placement network.
INSTANTIATE_TEST_SUITE_P(Networks, AdapterTest,
                         ::testing::Values(AdapterCase{"Unit", 0, AdResult::Cancel},
                                           AdapterCase{"Placement", 1, AdResult::Error}),
                         [](const auto& info) { return std::string(info.param.name); });

using NetworkStartTest = Testing::AdsFixture;

TEST_F(NetworkStartTest, UnitNetworkInitialisesEvenWhenItsStartFailsButServesNothing) {
  SetControl("UnitAdapter", "fail_init");
  // The failed start is not reported here; it first shows as the Cancel of the request below.
  EXPECT_EQ(Await(Unit()->Initialize()), std::optional<bool>(true));
  EXPECT_EQ(Await(Unit()->ShowReward(false)), std::optional<AdResult>(AdResult::Cancel));
}

TEST_F(NetworkStartTest, PlacementNetworkThatFailsToStartReportsFalseAndMayRetry) {
  SetControl("PlacementAdapter", "fail_init");
  EXPECT_EQ(Await(Placement()->Initialize()), std::optional<bool>(false));
  // Back to Idle and not stuck in a failed state, which is what allows the second Initialize.
  EXPECT_EQ(Placement()->InitState(), Base::State::Idle);
  SetControl("PlacementAdapter", "");
  EXPECT_EQ(Await(Placement()->Initialize()), std::optional<bool>(true));
  EXPECT_EQ(Placement()->InitState(), Base::State::Ready);
}

// ---- the placement network's feed ----------------------------------------------

struct FeedCase {
  const char* name;
  std::string text;
};

class FeedTest : public Testing::AdsFixture, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(FeedTest, MalformedFeedIsAFailedLoad) {
  const std::string path = TempPath("feed.json").string();
  {
    // The inner scope closes the stream, so the text is fully written before the client reads the
    // file. Binary mode keeps the bytes unchanged.
    std::ofstream out(path, std::ios::binary);
    out << GetParam().text;
  }
  App::Ads::PlacementNetwork::Client::SetFeedAddress(path);
  // Starting succeeds even with a bad feed; the fault shows only when an ad is requested.
  ASSERT_EQ(Await(Placement()->Initialize()), std::optional<bool>(true));
  EXPECT_EQ(Await(Placement()->ShowReward(false)), std::optional<AdResult>(AdResult::Error));
  EXPECT_EQ(Await(Placement()->ShowBanner(false)), std::optional<bool>(false));
  EXPECT_EQ(mWorld->FindObjectsOfType<App::Ads::CreativeView>().size(), 0u);
  // The address is set through a static call and outlives this test's fixture, so it is put back
  // for the tests that follow.
  App::Ads::PlacementNetwork::Client::SetFeedAddress("");
}

// The texts fail at different depths: no JSON at all, a wrong top-level type, a list that is a
// number, a good creative without placements, and placements whose creatives have a numeric id, no
// id, or are no object. The padded text is 10 bytes over the size limit.
INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedTest,
    ::testing::Values(
        FeedCase{"Empty", ""}, FeedCase{"NotJson", "{\"creatives\": [ {"},
        FeedCase{"Array", "[1, 2, 3]"}, FeedCase{"CreativesNotAList", "{\"creatives\": 5}"},
        FeedCase{"NoPlacements", R"({"creatives": [{"id": "a", "headline": {"us": "A"}}]})"},
        FeedCase{"NoUsableCreative",
                 R"({"placements": {"Rewarded_Unlock": "reward", "Banner_Title": "banner"},
                     "creatives": [{"id": 5}, {"headline": {"us": "no id"}}, 7]})"},
        FeedCase{"TooLarge", std::string(App::Ads::PlacementNetwork::Feed::kMaxBytes + 10, ' ')},
        FeedCase{"Missing", "\x01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeedParse, KeepsWhatIsUsableAndCutsWhatIsTooLong) {
  std::string error;
  const std::string long_text(500, 'x');
  auto feed = App::Ads::PlacementNetwork::Feed::Parse(
      R"({"placements": {"P": "reward"}, "reward_seconds": 1000,
          "creatives": [{"id": "a", "headline": {"jp": "見出し", "us": ")" +
          long_text + R"("}, "color": "#zzzzzz", "bars": [3, 99, -4, 2, 5, 6]},
          {"id": "b"}]})",
      error);
  ASSERT_TRUE(feed) << error;
  // Creative "b" has no headline and is dropped; "a" stays although its colour is not valid hex.
  ASSERT_EQ(feed->creatives.size(), 1u);
  const auto& creative = feed->creatives[0];
  // The 500 characters are cut to the limit instead of costing the creative its place.
  EXPECT_EQ(creative.headline.us.size(), App::Ads::Creative::kMaxText);
  // Only the first four of the six bars are kept, each clamped to 0..10: 3 stays, 99 becomes 10,
  // -4 becomes 0, 2 stays.
  EXPECT_EQ(creative.bars, (std::vector<int>{3, 10, 0, 2}));
  // The 1000 seconds asked for are capped at 60, so a feed cannot hold the player in an endless
  // countdown.
  EXPECT_EQ(feed->reward_seconds, 60.0f);
  EXPECT_EQ(feed->placements.at("P"), "reward");
}

}  // namespace
