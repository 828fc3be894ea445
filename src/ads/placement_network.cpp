/*
 * Answers ad requests from a JSON feed that a detached thread reads from a file or over HTTP.
 * Initialize must have succeeded before Load or BannerLoad gets as far as the feed. Load then
 * files a creative under its placement, and Show takes it out again and opens it; a banner has its
 * own slot and stays loaded until it is destroyed. Work that finishes later holds the client
 * weakly, so a pending request does not keep it alive. The network controls, read at the start of
 * Initialize, Load, Show and BannerLoad, can force a failure or leave the request unanswered.
 */
#include "ads/placement_network.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "ads/network_controls.h"
#include "engine/core/asset_store.h"
#include "engine/core/background_work.h"
#include "engine/core/log.h"

namespace App::Ads::PlacementNetwork {

namespace {

// One string shared by all clients and not guarded by a lock. FetchFeed copies it before the
// reading thread starts, so that thread works on its own copy.
std::string& FeedAddressSetting() {
  static std::string address;
  return address;
}

// The function is taken by value so that the coroutine frame owns it through the delay; a
// reference could dangle by the time it is called.
Engine::Task<> AnswerLater(float delay, std::function<void()> fn) {
  co_await Engine::Delay(delay, Engine::TimeKind::Realtime);
  fn();
}

std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  // Asks for one byte more than the limit, so an oversized file is noticed without reading all of
  // it: 262144 bytes pass, while 262145 are refused.
  std::string text(Feed::kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file ends the read early, so the buffer is cut to the count really read. An empty
  // file gives an empty string here, not an error.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > Feed::kMaxBytes) {
    error = "feed larger than " + std::to_string(Feed::kMaxBytes) + " bytes";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> ReadHttp(const std::string& address, std::string& error) {
  // http://host[:port]/path
  const std::string rest = address.substr(7);
  // For "host:8080/feed" the host part is "host:8080" and the path "/feed". Without a slash the
  // whole rest is the host and the path becomes "/".
  const size_t slash = rest.find('/');
  const std::string host = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (host.empty()) {
    error = "no host in " + address;
    return std::nullopt;
  }
  httplib::Client client("http://" + host);
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(5, 0);
  // A redirect is left as it is, so its status reaches the check for 200 below and fails the
  // fetch.
  client.set_follow_location(false);
  std::string body;
  bool too_large = false;
  // The size is tested before appending, so the body never grows past the limit. Returning false
  // cancels the transfer, which also leaves the response in error; the flag tells the two apart
  // and therefore has to be checked first.
  auto response = client.Get(path, [&](const char* data, size_t length) {
    if (body.size() + length > Feed::kMaxBytes) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (too_large) {
    error = "feed larger than " + std::to_string(Feed::kMaxBytes) + " bytes";
    return std::nullopt;
  }
  if (!response) {
    error = "cannot reach " + address + ": " + httplib::to_string(response.error());
    return std::nullopt;
  }
  if (response->status != 200) {
    error = address + " answered " + std::to_string(response->status);
    return std::nullopt;
  }
  return body;
}

}  // namespace

std::optional<std::string> FetchFeedText(const std::string& address, std::string& error) {
  if (address.empty()) {
    error = "no feed address";
    return std::nullopt;
  }
  if (address.rfind("http://", 0) == 0) {
    return ReadHttp(address, error);
  }
  const std::string path = address.rfind("file:", 0) == 0 ? address.substr(5) : address;
  return ReadFile(path, error);
}

// ---- Client -------------------------------------------------------------------

void Client::SetFeedAddress(std::string address) {
  FeedAddressSetting() = std::move(address);
}

const std::string& Client::FeedAddress() {
  return FeedAddressSetting();
}

// The constructor is private, so std::make_shared cannot call it. The client must be owned by a
// shared_ptr, because the requests take weak_from_this().
std::shared_ptr<Client> Client::Create(std::string network, Engine::CancellationToken token) {
  return std::shared_ptr<Client>(new Client(std::move(network), std::move(token)));
}

Client::Client(std::string network, Engine::CancellationToken token)
    : mNetwork(std::move(network)), mToken(std::move(token)) {}

void Client::Answer(std::function<void()> fn) {
  AnswerLater(kAnswerDelay, std::move(fn)).WithToken(mToken).Forget();
}

namespace {

// What the reading thread hands back. The thread keeps its own reference,
// so a torn-down client neither waits for it nor leaves it dangling.
std::atomic<int> sFetchesInFlight{0};

// The text and error are plain fields written by the reading thread. They may be read only after
// done has been seen as true: the release store and the acquire load make those writes visible.
struct FetchState {
  std::atomic<bool> done{false};
  std::optional<std::string> text;
  std::string error;
};

Engine::Task<> FetchTask(std::string address,
                         std::function<void(std::optional<Feed>, const std::string&)> done) {
  auto state = std::make_shared<FetchState>();
  // Counted before the thread starts, so there is no moment at which a requested read is missing
  // from the count.
  sFetchesInFlight.fetch_add(1);
  Engine::BackgroundWork::Begin();
  std::thread([state, address] {
    state->text = FetchFeedText(address, state->error);
    state->done.store(true, std::memory_order_release);
    // Lowered after done is set, so a count of zero means that every result is published, though
    // its callback may still have to run.
    sFetchesInFlight.fetch_sub(1);
    Engine::BackgroundWork::End();
  }).detach();
  // The raw pointer stays valid through the wait because state lives in the coroutine frame.
  const FetchState* shared = state.get();  // co_await lambdas capture no handle (GCC 12)
  co_await Engine::NextFrame();            // the answer never comes inside the request
  co_await Engine::WaitUntil([shared] { return shared->done.load(std::memory_order_acquire); });
  std::string error = state->error;
  std::optional<Feed> feed;
  if (state->text) {
    // Parsing happens after the wait, not on the reading thread. A failed read skips it and passes
    // its own message on, while a parse error gets the address put in front.
    feed = Feed::Parse(*state->text, error);
    if (!feed) {
      error = "malformed feed at " + address + ": " + error;
    }
  }
  done(std::move(feed), error);
}

}  // namespace

int Client::FetchesInFlight() {
  return sFetchesInFlight.load();
}

void Client::FetchFeed(std::function<void(std::optional<Feed>, const std::string&)> done) {
  std::string address = FeedAddress();
  if (address.empty()) {
    // Without a configured feed the one shipped with the game serves.
    address = (Engine::AssetStore::Instance().Root() / "Ads" / "placement_feed.json").string();
  }
  FetchTask(std::move(address), std::move(done)).WithToken(mToken).Forget();
}

void Client::Initialize(const std::string& game_id, bool test_mode,
                        std::shared_ptr<Listener> listener) {
  (void)test_mode;
  const NetworkControls controls = NetworkControls::Read(mNetwork);
  // Returns without arranging an answer, so neither listener callback runs and the caller has to
  // bring its own time limit.
  if (controls.hang_init) {
    return;
  }
  std::weak_ptr<Client> weak = weak_from_this();
  // Both a forced failure and an empty game id end in onInitFailed. If both apply, the forced one
  // decides the reported error.
  const bool ok = !controls.fail_init && !game_id.empty();
  Answer([weak, listener, ok, fail = controls.fail_init] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    if (!ok) {
      if (listener->onInitFailed) {
        listener->onInitFailed(fail ? InitError::Internal : InitError::InvalidArgument,
                               fail ? "test control" : "no game id");
      }
      return;
    }
    // Set before the callback, so a listener may call Load from inside onInitComplete.
    self->mInitialized = true;
    if (listener->onInitComplete) {
      listener->onInitComplete();
    }
  });
}

void Client::Load(const std::string& placement, std::shared_ptr<Listener> listener) {
  const NetworkControls controls = NetworkControls::Read(mNetwork);

  if (controls.hang_load) {
    return;
  }
  // Captures this only because it is called before Load returns. The inner function, which runs
  // later, holds copies and does not touch the client.
  auto fail = [this, placement, listener](LoadError error, std::string message) {
    Answer([placement, listener, error, message] {
      if (listener->onLoadFailed) {
        listener->onLoadFailed(placement, error, message);
      }
    });
  };
  if (controls.fail_load) {
    fail(LoadError::NoFill, "no fill (test control)");
    return;
  }
  if (!mInitialized) {
    fail(LoadError::NotInitialized, "the network is not initialised");
    return;
  }
  std::weak_ptr<Client> weak = weak_from_this();
  FetchFeed([weak, placement, listener](std::optional<Feed> feed, const std::string& error) {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    std::string why = error;
    // The iterator means something only when there is a feed; the default-made one merely gives
    // both branches the same type.
    auto format = feed ? feed->placements.find(placement) : decltype(feed->placements.end()){};
    if (feed && (format == feed->placements.end() || feed->creatives.empty())) {
      why = "no fill for " + placement;
    }
    // A changed message marks the second kind of failure: no feed reports Internal, while a feed
    // without this placement or without creatives reports NoFill.
    if (!feed || why != error) {
      Engine::Log::Warning(self->mNetwork + ": " + why);
      if (listener->onLoadFailed) {
        listener->onLoadFailed(placement, feed ? LoadError::NoFill : LoadError::Internal, why);
      }
      return;
    }
    // Creatives are handed out in turn, with one counter for full-screen ads and banners: three
    // creatives give 0, 1, 2, 0. The check for an empty list above keeps the modulo from dividing
    // by zero.
    const Creative& creative = feed->creatives[self->mNext++ % feed->creatives.size()];
    const float seconds =
        format->second == "reward" ? feed->reward_seconds : feed->interstitial_seconds;
    // The sign carries the kind: a 5 second reward is stored as 5, a 3 second interstitial as -3.
    // Loading the same placement again replaces the entry.
    self->mLoaded[placement] = {creative, format->second == "reward" ? seconds : -seconds};
    if (listener->onLoaded) {
      listener->onLoaded(placement);
    }
  });
}

void Client::Show(const std::string& placement, std::shared_ptr<Listener> listener) {
  const NetworkControls controls = NetworkControls::Read(mNetwork);
  if (controls.hang_show) {
    return;
  }
  auto fail = [this, placement, listener](ShowError error, std::string message) {
    Answer([placement, listener, error, message] {
      if (listener->onShowFailure) {
        listener->onShowFailure(placement, error, message);
      }
    });
  };
  // The refusals below leave this entry alone, so an ad turned down because another is showing can
  // still be shown later.
  auto loaded = mLoaded.find(placement);
  if (controls.fail_show) {
    fail(ShowError::Internal, "the ad could not be shown (test control)");
    return;
  }
  if (loaded == mLoaded.end()) {
    fail(ShowError::NotReady, "nothing loaded for " + placement);
    return;
  }
  if (IsShowing()) {
    fail(ShowError::AlreadyShowing, "an ad is already showing");
    return;
  }
  const auto [creative, signed_seconds] = loaded->second;
  // Erased only after its values were copied out, since erasing invalidates the iterator. Each
  // load therefore serves one show.
  mLoaded.erase(loaded);
  const bool rewarded = signed_seconds > 0;
  std::weak_ptr<Client> weak = weak_from_this();
  mShowing = CreativeView::Open(
      creative, rewarded ? CreativeView::Kind::Reward : CreativeView::Kind::Interstitial,
      rewarded ? signed_seconds : -signed_seconds,
      [weak, placement, listener](CreativeView::End end) {
        // Cleared before the listener hears of the end, so that it can show the next ad from
        // inside onShowComplete. The listener is told even if the client is gone.
        if (auto self = weak.lock()) {
          self->mShowing = {};
        }
        if (listener->onShowComplete) {
          listener->onShowComplete(placement, end == CreativeView::End::Completed
                                                  ? Completion::Completed
                                                  : Completion::Skipped);
        }
      });
  // Runs before Show returns, unlike the failures, which go through Answer.
  if (listener->onShowStart) {
    listener->onShowStart(placement);
  }
}

void Client::BannerLoad(const std::string& placement, std::function<void()> on_loaded,
                        std::function<void(const std::string&)> on_error) {
  const NetworkControls controls = NetworkControls::Read(mNetwork);
  if (controls.hang_load) {
    return;
  }
  if (controls.fail_load || !mInitialized) {
    const std::string why =
        controls.fail_load ? "no fill (test control)" : "the network is not initialised";
    Answer([on_error, why] {
      if (on_error) {
        on_error(why);
      }
    });
    return;
  }
  std::weak_ptr<Client> weak = weak_from_this();
  FetchFeed(
      [weak, placement, on_loaded, on_error](std::optional<Feed> feed, const std::string& error) {
        auto self = weak.lock();
        if (!self) {
          return;
        }
        auto format = feed ? feed->placements.find(placement) : decltype(feed->placements.end()){};
        // The format has to be exactly "banner" here; a reward or interstitial placement counts as
        // no fill.
        if (!feed || format == feed->placements.end() || format->second != "banner" ||
            feed->creatives.empty()) {
          if (on_error) {
            on_error(feed ? "no fill for " + placement : error);
          }
          return;
        }
        // Replaces the banner for the next BannerShow; a view already open is not touched.
        self->mBanner = feed->creatives[self->mNext++ % feed->creatives.size()];
        self->mBannerPlacement = placement;
        if (on_loaded) {
          on_loaded();
        }
      });
}

void Client::BannerShow(const std::string& placement) {
  // Does nothing unless this very placement is loaded and no banner is open, so repeated calls
  // cannot stack views.
  if (!mBanner || placement != mBannerPlacement || mBannerView) {
    return;
  }
  mBannerView = CreativeView::Open(*mBanner, CreativeView::Kind::Banner, 0, {});
}

void Client::BannerHide(bool destroy) {
  if (mBannerView) {
    mBannerView->Dismiss();
  }
  // Dropped at once, so BannerIsShowing turns false and BannerShow can open a new view. Without
  // destroy the loaded creative stays and needs no new load.
  mBannerView = {};
  if (destroy) {
    mBanner.reset();
  }
}

}  // namespace App::Ads::PlacementNetwork
