/*
 * Runs ad requests as coroutines over an ordered list of network adapters and tells the caller
 * through a callback how each went. Show answers at once when ads are off and hands the rest to
 * ShowTask, which waits for consent, covers the screen for a full-screen ad, waits for the
 * configuration if asked, then walks mAds until an entry answers without an error. FullScreenScope
 * and the Begin/End pair share mFullScreenCount, so overlapping requests mute and restore the
 * sound once. A banner stays up until HideBanner raises mIsCancelBanner, which its ShowTask polls.
 * BuildManager activates the object last, because Awake reads mAds.
 */
#include "ads/ads_manager.h"

#include <nlohmann/json.hpp>

#include "ads/button_ads.h"
#include "ads/consent.h"
#include "ads/network_controls.h"
#include "ads/placement_adapter.h"
#include "ads/reward_dialog.h"
#include "ads/unit_adapter.h"
#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "online/analytics.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"
#include "scene/scene_base.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Ads {

// Holds the cover and the silence for one full-screen request; released
// however the request ends (finished, failed, timed out or torn down).
class Manager::FullScreenScope {
 public:
  explicit FullScreenScope(Manager* manager) : mManager(manager) { manager->BeginFullScreen(); }
  ~FullScreenScope() {
    if (mManager) {
      mManager->EndFullScreen();
    }
  }
  FullScreenScope(const FullScreenScope&) = delete;
  FullScreenScope& operator=(const FullScreenScope&) = delete;

 private:
  Engine::Ref<Manager> mManager;
};

void Manager::Awake() {
  Engine::Ref<Manager> cover_owner(this);
  UI::BackButton::IsAdCoverShown = [cover_owner] { return cover_owner && cover_owner->IsBusy(); };
  Command::AddCmd(kCmdNoAds, {}, false, false, "#debug_help_noads");
  Engine::Ref<Manager> self(this);
  Command::AddCmd(
      kCmdBannerAdsSample,
      [self](const Command::Value& value) {
        if (self && self->mBannerAdsSample) {
          self->mBannerAdsSample->SetActive(value.GetBool(""));
        }
      },
      false, false, "#debug_help_banneradssample");
  Command::AddCmd(UI::ButtonAds::kCmdNoWait, {}, false, false, "#debug_help_buttonadsnowait");
  for (const auto& ad : mAds) {
    if (ad) {
      NetworkControls::RegisterCommand(ad->Name());
    }
  }
  // Ways to reach the ad screens from the console or the command line.
  Command::AddCmd(
      kCmdShowReward,
      [self](const Command::Value&) {
        if (self) {
          self->Show(Type::Reward, [](bool ok) {
            Engine::Log::Info(std::string("ShowReward: ") + (ok ? "watched" : "not watched"));
          });
        }
      },
      std::nullopt, false, "#debug_help_showreward");
  Command::AddCmd(
      kCmdShowInterstitial,
      [self](const Command::Value&) {
        if (self) {
          self->Show(Type::Interstitial);
        }
      },
      std::nullopt, false, "#debug_help_showinterstitial");
  Command::AddCmd(
      kCmdRewardDialog,
      [](const Command::Value& value) {
        Scene::RewardDialog::Scene::Arg arg;
        arg.mIsShowResultDialog = value.mValues.count("") == 0 || value.GetBool("");
        arg.mOnClosed = [](bool watched) {
          Engine::Log::Info(std::string("RewardDialog: ") + (watched ? "watched" : "not watched"));
        };
        Scene::RewardDialog::Scene::Open(std::move(arg));
      },
      std::nullopt, false, "#debug_help_rewarddialog");
  Command::AddCmd(
      kCmdConsentReset, [](const Command::Value&) { ConsentForm::Reset(); }, std::nullopt, false,
      "#debug_help_consentreset");
}

bool Manager::IsBusy() const {
  return mLoadingIcon && mLoadingIcon->ActiveSelf();
}

void Manager::Show(Type type, OnFinished on_finished, bool is_wait_remote_config, bool is_preload) {
  // With ads off the callback runs inside this call and gets true, so a caller that grants a
  // reward on true still grants it.
  if (!mIsEnable || Command::GetBool(kCmdNoAds)) {
    if (on_finished) {
      on_finished(true);
    }
    return;
  }
  if (type == Type::Banner) {
    // Clears a HideBanner left over from an earlier banner; otherwise ShowTask would leave its
    // loop before showing the new one.
    mIsCancelBanner = false;
  }
  ShowTask(type, std::move(on_finished), is_wait_remote_config, is_preload)
      .WithToken(GetGameObject()->DestroyToken())
      .Forget();
}

// Only the first of overlapping requests saves the volume. At a volume of 0.8 the first call takes
// the count from 0 to 1, stores 0.8 and mutes; if a second call saved too, it would store 0 and
// the game would stay silent afterwards.
void Manager::BeginFullScreen() {
  if (mFullScreenCount++ > 0) {
    return;
  }
  Engine::AudioEngine& audio = Engine::AudioEngine::Shared();
  mSavedMasterVolume = audio.MasterVolume();
  audio.SetMasterVolume(0);
  if (mLoadingIcon) {
    Scene::Base::Scene::SetCanvasResolution(mLoadingIcon->GetTransform());
    mLoadingIcon->SetActive(true);
  }
}

void Manager::EndFullScreen() {
  // The zero test comes first so that a late call after OnDestroy cannot drive the count below
  // zero. From 2 the count drops to 1 and the cover stays; from 1 it drops to 0 and the volume
  // returns.
  if (mFullScreenCount == 0 || --mFullScreenCount > 0) {
    return;
  }
  if (mLoadingIcon) {
    mLoadingIcon->SetActive(false);
  }
  Engine::AudioEngine::Shared().SetMasterVolume(mSavedMasterVolume);
}

namespace {

// Wait counts as "ignore" here, while InterstitialStatus reports it as "success", in line with
// what ShowTask takes as success for each type.
const char* RewardStatus(AdResult result) {
  return result == AdResult::Success ? "success" : result == AdResult::Error ? "error" : "ignore";
}

const char* InterstitialStatus(AdResult result) {
  switch (result) {
    case AdResult::Wait:
    case AdResult::Success:
      return "success";
    case AdResult::Error:
      return "error";
    case AdResult::Cancel:
      return "ignore";
  }
  return "ignore";
}

}  // namespace

Engine::Task<> Manager::ShowTask(Type type, OnFinished on_finished, bool is_wait_remote_config,
                                 bool is_preload) {
  bool success = false;

  co_await ConsentManager::WaitStatus();
  if (!ConsentManager::IsOk()) {
    if (on_finished) {
      on_finished(false);
    }
    co_return;
  }

  const bool full_screen = type != Type::Banner && !is_preload;
  // Lives in the coroutine frame, so a task stopped at a co_await below still runs the destructor
  // and gives the sound back.
  std::optional<FullScreenScope> scope;
  if (full_screen) {
    scope.emplace(this);
  }

  auto* config = App::Manager::Instance()->RemoteConfig();
  if (is_wait_remote_config && config) {
    const Engine::Ref<DebugUI::RemoteConfig> watched(config);
    const auto* config_ref = &watched;  // co_await lambdas capture no handle (GCC 12)
    // Ends when the configuration is ready, switched off or destroyed, so none of these leaves the
    // request hanging.
    co_await Engine::WaitWhile([config_ref] {
      return *config_ref && (*config_ref)->IsEnable && !(*config_ref)->IsReady();
    });
  }

  bool error = false;
  // A copy, because the loop suspends and mAds could change meanwhile; for the same reason the Ref
  // is tested again after a co_await.
  const std::vector<Engine::Ref<Base>> ads = mAds;
  for (const Engine::Ref<Base>& ad : ads) {
    if (!ad || !ad->Enable || !DebugUI::RemoteConfig::GetBool(ad->Name())) {
      continue;
    }
    if (!co_await ad->Initialize()) {
      continue;
    }
    if (!ad) {
      break;
    }
    if (type == Type::Reward) {
      const AdResult result = co_await ad->ShowReward(is_preload);
      success = result == AdResult::Success;
      error = result == AdResult::Error;
      if (!is_preload) {
        Analytics::SetEvent("game_ads_reward", "status", RewardStatus(result));
      }
      // Fetches the next ad right after this one unless the network has just failed. The load is
      // not awaited and is tied to the adapter's own object, not the manager's.
      if (result != AdResult::Error && ad) {
        ad->ShowReward(true).WithToken(ad->GetGameObject()->DestroyToken()).Forget();
      }
    } else if (type == Type::Interstitial) {
      const float now = Engine::Time::unscaledTime();
      // Asking too soon counts as delivered, so the caller just goes on. With InterstitialFreq at
      // 60, a request at 100 s sets the limit to 160; one at 130 s ends here with true and no ad.
      // Preloads neither check nor move the limit.
      if (!is_preload && now < mNextInsteTime) {
        APP_TRACE("NextInsteTime:" + std::to_string(mNextInsteTime - now));
        success = true;
        error = false;
        break;
      }
      if (!is_preload) {
        mNextInsteTime =
            now + static_cast<float>(DebugUI::RemoteConfig::GetInt("InterstitialFreq"));
      }
      const AdResult result = co_await ad->ShowInterstitial(is_preload);
      success = result == AdResult::Wait || result == AdResult::Success;
      error = result == AdResult::Error;
      if (!is_preload) {
        Analytics::SetEvent("game_ads_interstitial", "status", InterstitialStatus(result));
      }
      if (result != AdResult::Error && ad) {
        ad->ShowInterstitial(true).WithToken(ad->GetGameObject()->DestroyToken()).Forget();
      }
    } else {
      // HideBanner was called while consent, the configuration or Initialize was awaited; the
      // banner is not shown and the caller gets false.
      if (mIsCancelBanner) {
        break;
      }
      mIsShowingBanner = true;
      const bool ok = co_await ad->ShowBanner(is_preload);
      success = ok;
      error = !ok;
      // For a shown banner, on_finished(true) comes only after it has been hidden, since the task
      // stays suspended in this branch.
      if (ok && !is_preload) {
        // The banner stays up until HideBanner.
        co_await Engine::WaitUntil([this] { return mIsCancelBanner; });
        if (ad) {
          ad->HideBanner();
          mIsShowingBanner = false;
          ad->ShowBanner(true).WithToken(ad->GetGameObject()->DestroyToken()).Forget();
        }
      }
    }
    // Only an error leads on to the next entry. A Cancel from a reward ad is neither success nor
    // error, so the loop ends and the caller gets false.
    if (!error) {
      break;
    }
  }

  scope.reset();  // the cover goes and the sound returns before the caller hears
  if (on_finished) {
    on_finished(success);
  }
}

void Manager::OnDestroy() {
  // The callback is global and outlives the manager, so it is cleared here.
  UI::BackButton::IsAdCoverShown = {};
  if (mFullScreenCount > 0) {
    // Makes the next EndFullScreen the last one, however many requests were still running: 3
    // becomes 1, then 0, and the volume returns. Scopes released later find 0 and do nothing.
    mFullScreenCount = 1;
    EndFullScreen();
  }
}

void Manager::OnApplicationPause(bool paused) {
  if (!paused && mIsShowingBanner) {
    BannerRestore().WithToken(GetGameObject()->DestroyToken()).Forget();
  }
}

Engine::Task<> Manager::BannerRestore() {
  // HideBanner makes the waiting ShowTask take the old banner down. Show clears the same flag, so
  // calling it at once could let that task miss the request and keep waiting; the delay gives it
  // time to notice.
  HideBanner();
  co_await Engine::DelayMs(1000);
  Show(Type::Banner, {}, false, false);
}

// ---- scene data -------------------------------------------------------------------

namespace {

namespace Style = UI::Style;

// Starts inactive, since IsBusy takes an active cover to mean a running request.
Engine::GameObject* BuildLoadingCover(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>("LoadingIcon", parent);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = Manager::kLoadingCoverOrder;
  go->AddComponent<Engine::CanvasScaler>();
  auto* dim = Style::AddStretched("Dim", go->GetTransform());
  dim->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kDim.WithAlpha(0.8f);
  auto* label = Style::AddCentred("Text", go->GetTransform(), {0, 0}, {480, 60});
  UI::TextBase* text = Style::AddText(label, {28, Style::kText, Engine::TextAnchor::MiddleCenter});
  text->mKey = "ad_loading";
  go->SetActive(false);
  return go;
}

// A grey strip where banners go, for layout checks.
Engine::GameObject* BuildBannerSample(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>("BannerAdsSample", parent);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 29000;
  auto* scaler = go->AddComponent<Engine::CanvasScaler>();
  scaler->mReferenceResolution = {540, 960};
  const float height = CreativeView::AdaptiveBannerHeight(540);
  auto* strip =
      Style::AddRect("Strip", go->GetTransform(), {0, 0}, {1, 0}, {0, height * 0.5f}, {0, height});
  strip->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0.5f, 0.5f, 0.5f, 0.9f};
  Style::AddText(Style::AddStretched("Text", strip),
                 {20, Style::kText, Engine::TextAnchor::MiddleCenter}, "BANNER 540x81");
  go->SetActive(false);
  return go;
}

// Failures give a null value, and looping over null json visits nothing, so the adapter simply
// ends up with no ids.
nlohmann::json NetworkIds(const char* network) {
  const auto text = Engine::AssetStore::Instance().LoadText("Ads/networks");
  if (!text) {
    Engine::Log::Error("no asset Ads/networks");
    return {};
  }
  // With exceptions off, malformed text gives a discarded value, which fails the is_object test.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains(network) || !doc[network].is_array()) {
    Engine::Log::Error(std::string("Ads/networks: no list for ") + network);
    return {};
  }
  return doc[network];
}

// A missing or non-string value becomes an empty string, so an incomplete entry does not throw or
// stop the others.
std::string Field(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Manager* BuildManager(Engine::GameObject* root, bool networks_enabled) {
  auto* go = Engine::GameObject::Create("Ads", root->GetTransform());
  go->SetActive(false);  // the manager wakes once its list is filled

  auto* unit =
      Engine::GameObject::Create("UnitAdapter", go->GetTransform())->AddComponent<UnitAdapter>();
  for (const auto& entry : NetworkIds("UnitAdapter")) {
    unit->mDatas.push_back(
        {Field(entry, "banner"), Field(entry, "reward"), Field(entry, "interstitial")});
  }
  auto* placement = Engine::GameObject::Create("PlacementAdapter", go->GetTransform())
                        ->AddComponent<PlacementAdapter>();
  for (const auto& entry : NetworkIds("PlacementAdapter")) {
    placement->mDatas.push_back({Field(entry, "game_id"), Field(entry, "banner"),
                                 Field(entry, "reward"), Field(entry, "interstitial")});
  }
  unit->Enable = networks_enabled;
  placement->Enable = networks_enabled;

  auto* manager = go->AddComponent<Manager>();
  manager->mAds = {Engine::Ref<Base>(unit), Engine::Ref<Base>(placement)};
  manager->mLoadingIcon = BuildLoadingCover(go->GetTransform());
  manager->mBannerAdsSample = BuildBannerSample(go->GetTransform());
  go->SetActive(true);
  return manager;
}

}  // namespace App::Ads
