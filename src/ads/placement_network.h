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

namespace App::Ads::PlacementNetwork {

// The ad network addressed by a game id and placement ids. Its creatives
// are listed in a JSON feed at a configured address (a file path, or an
// http:// address such as the ranking server's), fetched off the main
// thread at every load. The feed is outside input: anything malformed,
// missing or too large is a failed load. Every answer arrives on the main
// thread in a later frame.

enum class InitError { InvalidArgument, Internal };
enum class LoadError { NotInitialized, NoFill, Internal };
enum class ShowError { NotReady, AlreadyShowing, Internal };
enum class Completion { Completed, Skipped };
enum class BannerPosition { BottomCenter, TopCenter };

struct Listener {
  std::function<void()> onInitComplete;
  std::function<void(InitError, const std::string&)> onInitFailed;
  std::function<void(const std::string& placement)> onLoaded;
  std::function<void(const std::string& placement, LoadError, const std::string&)> onLoadFailed;
  std::function<void(const std::string& placement, ShowError, const std::string&)> onShowFailure;
  std::function<void(const std::string& placement)> onShowStart;
  std::function<void(const std::string& placement)> onShowClick;
  std::function<void(const std::string& placement, Completion)> onShowComplete;
};

// The feed: {"placements": {id: "banner"|"reward"|"interstitial"},
// "reward_seconds", "interstitial_seconds", "creatives": [...]} (creatives
// as ParseCreatives reads them).
struct Feed {
  std::map<std::string, std::string> placements;
  std::vector<Creative> creatives;
  float reward_seconds = 5;
  float interstitial_seconds = 3;

  static constexpr size_t kMaxBytes = 256 * 1024;
  static std::optional<Feed> Parse(std::string_view json, std::string& error);
};

// Reads the feed text at `address` (blocking; run off the main thread).
// Files and http:// addresses; at most Feed::kMaxBytes.
std::optional<std::string> FetchFeedText(const std::string& address, std::string& error);

class Client : public std::enable_shared_from_this<Client> {
 public:
  static constexpr float kAnswerDelay = 0.25f;  // seconds of real time

  // The feed address all clients read (a setting of the run).
  static void SetFeedAddress(std::string address);
  static const std::string& FeedAddress();

  static std::shared_ptr<Client> Create(std::string network, Engine::CancellationToken token);
  // Feed reads still running on their threads (they take real time, which
  // a test stepping frames at full speed has to wait for).
  static int FetchesInFlight();

  void Initialize(const std::string& game_id, bool test_mode, std::shared_ptr<Listener> listener);
  bool IsInitialized() const { return mInitialized; }
  void Load(const std::string& placement, std::shared_ptr<Listener> listener);
  void Show(const std::string& placement, std::shared_ptr<Listener> listener);
  // A full-screen ad is on screen.
  bool IsShowing() const { return static_cast<bool>(mShowing); }
  CreativeView* ShowingView() const { return mShowing.Get(); }

  void BannerSetPosition(BannerPosition position) { mBannerPosition = position; }
  void BannerLoad(const std::string& placement, std::function<void()> on_loaded,
                  std::function<void(const std::string&)> on_error);
  bool BannerIsLoaded() const { return mBanner.has_value(); }
  void BannerShow(const std::string& placement);
  // Hides the banner; with `destroy` also forgets the loaded one.
  void BannerHide(bool destroy);
  bool BannerIsShowing() const { return static_cast<bool>(mBannerView); }

 private:
  Client(std::string network, Engine::CancellationToken token);
  void Answer(std::function<void()> fn);
  // Fetches and parses the feed, then runs `done` with it or an error.
  void FetchFeed(std::function<void(std::optional<Feed>, const std::string&)> done);

  std::string mNetwork;
  Engine::CancellationToken mToken;
  bool mInitialized = false;
  std::map<std::string, std::pair<Creative, float>> mLoaded;  // placement -> creative, seconds
  std::optional<Creative> mBanner;
  std::string mBannerPlacement;
  BannerPosition mBannerPosition = BannerPosition::BottomCenter;
  Engine::Ref<CreativeView> mBannerView;
  Engine::Ref<CreativeView> mShowing;
  size_t mNext = 0;
};

}  // namespace App::Ads::PlacementNetwork
