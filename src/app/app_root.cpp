/*
 * Assembles the program: RegisterAllTemplates hands factories, scene templates and debug-menu
 * handlers to their registries, and BuildAppRoot creates the "App" object with the services as
 * components on it or its children. The services gather in one struct, which goes to the hub's
 * Assign three times, because some components look up earlier ones through the hub while they are
 * created. That makes the order of steps in BuildAppRoot matter: the save store comes first, Boot
 * near the end. The debug-menu handlers fetch the hub when they run, not when they are registered.
 */
#include "app/app_root.h"

#include "ads/ads_manager.h"
#include "ads/button_ads.h"
#include "ads/consent.h"
#include "ads/reward_dialog.h"
#include "app/ally_source.h"
#include "core/color_palette.h"
#include "core/layers.h"
#include "core/manager.h"
#include "core/param.h"
#include "core/time_scale.h"
#include "debug/debug_ui.h"
#include "enemies/enemy_templates.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/db/db_backends.h"
#include "engine/db/db_client.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/command/command_opener.h"
#include "frontend/command/command_scene.h"
#include "frontend/common/front_services.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/debug_boot/debug_boot_scene.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "frontend/player_select/player_select_scene.h"
#include "frontend/ranking/ranking_scene.h"
#include "frontend/result/result_scene.h"
#include "frontend/settings/setting_scene.h"
#include "frontend/settings/setting_sound.h"
#include "frontend/title/title_scene.h"
#include "input/player_input_receiver.h"
#include "input/sensor.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/loader.h"
#include "resources/pool.h"
#include "resources/sound.h"
#include "resources/sound_bank.h"
#include "resources/text_manager.h"
#include "scene/boot.h"
#include "scene/common_dialog.h"
#include "scene/review.h"
#include "scene/scene_manager.h"
#include "ships/ship_templates.h"
#include "stage/course.h"
#include "ui/fade.h"
#include "ui/save_notice.h"
#include "ui/ui_style.h"
#include "ui/ui_templates.h"
#include "weapons/weapon_templates.h"

namespace App {
namespace {

// The fade image covers every layer: an overlay canvas on top of all.
UI::Fade* BuildFade(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>("Fade", parent);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 30000;
  auto* image_go =
      Engine::GameObject::Create<Engine::RectTransform>("FadeImage", go->GetTransform());
  static_cast<Engine::RectTransform*>(image_go->GetTransform())->SetFullStretch();
  auto* image = image_go->AddComponent<Engine::Image>();
  // Transparent and disabled at first, so the top canvas covers nothing until the fade is used.
  image->mColor = Engine::Color(0, 0, 0, 0);
  image->SetEnabled(false);
  auto* fade = go->AddComponent<UI::Fade>();
  fade->mImage = image;
  return fade;
}

// One child object per sound channel; its name is the channel's volume key.
Sound::Channel* BuildSoundChannel(const char* name, bool one_shot, Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create(name, parent);
  auto* source = go->AddComponent<Engine::AudioSource>();
  source->SetPlayOnAwake(false);
  auto* channel = go->AddComponent<Sound::Channel>();
  channel->mSource = source;
  channel->mOneShot = one_shot;
  channel->mNamePrefix = "";  // clips are named by their full address
  channel->mDefaultValue = 0.5f;
  channel->mMinMidMax = {0.0f, 0.5f, 1.0f};
  return channel;
}

Sound::Manager* BuildSound(Engine::GameObject* root) {
  auto* sound = root->AddComponent<Sound::Manager>();
  // A braced list is evaluated left to right, so the child objects are created in this order. Only
  // SE is a one-shot channel.
  sound->mChannels = {BuildSoundChannel("BGM", false, root->GetTransform()),
                      BuildSoundChannel("SE", true, root->GetTransform()),
                      BuildSoundChannel("ENV", false, root->GetTransform())};
  return sound;
}

}  // namespace

void RegisterAllTemplates() {
  Game::RegisterPhysicsLayers();
  User::SetShipTable([](int ship) -> std::optional<std::array<int, 4>> {
    const Game::PlayerData::Data* data = Game::PlayerData::Get(ship);
    // Entries 0 to 3 are read below, so an unknown ship or a list of, say, three levels yields
    // nullopt instead of an out-of-range read.
    if (!data || data->mInitialLevels.size() < 4) {
      return std::nullopt;
    }
    return std::array<int, 4>{data->mInitialLevels[0], data->mInitialLevels[1],
                              data->mInitialLevels[2], data->mInitialLevels[3]};
  });
  auto& store = Engine::AssetStore::Instance();
  // SoundBank supplies the clip factories and these two callbacks put them into the asset store,
  // by exact address or by prefix. The captured `store` refers to the shared instance, not to a
  // local object, so it stays valid after this function returns.
  SoundBank::RegisterAll(
      [&store](const std::string& address, SoundBank::ClipFactory make) {
        store.RegisterFactory<Engine::AudioClip>(address, std::move(make));
      },
      [&store](const std::string& prefix, SoundBank::PrefixFactory make) {
        store.RegisterPrefix<Engine::AudioClip>(prefix, std::move(make));
      });
  Scenes::Title::RegisterTemplates();
  Scenes::MissionSelect::RegisterTemplates();
  Scenes::PlayerSelect::RegisterTemplates();
  Scenes::Briefing::RegisterTemplates();
  Scenes::DeBriefing::RegisterTemplates();
  Scenes::Result::RegisterTemplates();
  Scene::Command::Scene::RegisterTemplates();
  Scene::DebugBoot::Scene::RegisterTemplates();
  Scene::DebugBoot::Scene::OnClickGame = [] {
    // A sortie of the first mission (or of the debug value "Stage").
    if (::Game::Manager::PrepareSortie(1, 1)) {
      // Reached only when PrepareSortie succeeds; otherwise the debug menu stays as it is.
      Manager::Instance()->Scene()->Change<::Game::Scene>(Scene::Layer::Scenes);
    }
  };
  Scene::DebugBoot::Scene::OnClickSound = [] {
    Manager::Instance()->Scene()->Add<Scene::Setting::Sound::Scene>(Scene::Layer::Scenes);
  };
  Scene::DebugBoot::Scene::OnClickAds = [](std::function<void(bool)> on_finished) {
    Manager::Instance()->Ads()->Show(Ads::Manager::Type::Reward, std::move(on_finished), false,
                                     false);
  };
  Scene::Ranking::RegisterTemplates();
  Scene::Setting::RegisterTemplates();
  Scene::Achieve::RegisterTemplates();
  Scene::Manager::RegisterSceneType<Scene::CommonDialog::Scene>();
  Scene::RewardDialog::RegisterTemplates();
  UI::RegisterButtonAdsTemplate();
  UI::RegisterTemplates();
  Scene::CommonDialog::RegisterTemplates();
  Game::Stage::RegisterCourseTemplates();
  Game::RegisterShipTemplates();
  Game::RegisterEnemyTemplates();
  Game::RegisterWeaponTemplates();
  Game::RegisterMissionTemplates();
}

// `options` is taken by value because its preference store, database backend and boot callback are
// moved out of it into the components.
Engine::GameObject* BuildAppRoot(AppRootOptions options) {
  auto* root = Engine::GameObject::Create("App");
  auto* hub = root->AddComponent<Manager>();
  Manager::Services services;

  // Without a supplied store the preferences live in memory, so settings saved in this run end
  // with it.
  auto prefs = options.prefs ? std::move(options.prefs) : Engine::PrefStore::OpenInMemory();
  services.save = root->AddComponent<Save::Manager>(std::move(prefs));
  services.time_scale = root->AddComponent<TimeScale>();
  services.loader = root->AddComponent<Loader::Manager>();
  services.pool_game_object = root->AddComponent<Pool::PoolGameObject>();
  services.pool_audio_clip = root->AddComponent<Pool::PoolAudioClip>();
  services.sound = BuildSound(root);
  services.debug_ui = root->AddComponent<DebugUI::Manager>();
  services.line = root->AddComponent<DebugUI::Line>();
  services.color_palette = root->AddComponent<ColorPalette::Manager>();
  for (const UI::Style::NamedColor& named : UI::Style::kNamedColors) {
    services.color_palette->mDatas.push_back({named.key, named.color});
  }
  services.user = root->AddComponent<User>(options.area_count);
  services.sensor = root->AddComponent<Input::Sensor>();
  services.review = root->AddComponent<Review::Review>();
  // The text manager reads the saved language when created: the save store
  // must be reachable through the hub by then.
  hub->Assign(services);
  services.text = root->AddComponent<Text::Manager>(
      std::vector<std::string>{"common", "scene", "frontend", "online", "achieve", "ingame",
                               "radio", "debug"},
      Text::Manager::ParseLang(options.lang));
  std::vector<std::shared_ptr<DebugUI::RemoteConfigSource>> config_sources{
      DebugUI::RemoteConfigJsonSource::FromAsset(options.remote_config_defaults)};
  // The defaults are a fixed first entry; the override file joins the list after them only when a
  // path was given, so an empty path never becomes a source.
  if (!options.remote_config_override.empty()) {
    config_sources.push_back(
        DebugUI::RemoteConfigJsonSource::FromFile(options.remote_config_override));
  }
  services.remote_config = root->AddComponent<DebugUI::RemoteConfig>(std::move(config_sources));
  // debug_ui was created before the remote config existed, so it gets the pointer by setter rather
  // than at creation.
  services.debug_ui->SetRemoteConfig(services.remote_config);
  services.player_input = root->AddComponent<Input::PlayerInputReceiver>();
  // The first Assign ran before the text, remote config and input services existed; this one adds
  // them before the consent and ad components are created.
  hub->Assign(services);
  // Set before the consent manager is created, so the setting is already in place when that
  // component starts.
  Ads::ConsentForm::SetFormAvailable(options.consent_form);
  root->AddComponent<Ads::ConsentManager>();
  services.ads = Ads::BuildManager(root, options.ad_networks);

  auto* scene_go = Engine::GameObject::Create("SceneManager", root->GetTransform());
  auto* scene = scene_go->AddComponent<Scene::Manager>();
  // The canvas size is set before CreateLayers runs, so that the layers can be built with it.
  scene->CanvasWidth = options.canvas_width;
  scene->CanvasHeight = options.canvas_height;
  scene->CreateLayers();
  scene->mFade = BuildFade(scene_go->GetTransform());
  scene->mShake = scene_go->AddComponent<Scene::Shake>();
  scene->mShake->mShakeOnStart = false;
  services.scene = scene;

  std::shared_ptr<Engine::Db::Client> db;
  // Three cases: with db_refused the client stays null, and Auth and Ranking are given that null;
  // with a backend in the options, that one is used; with neither, a memory backend takes its
  // place and its contents end with the run.
  if (!options.db_refused) {
    db = std::make_shared<Engine::Db::Client>(
        options.db ? std::move(options.db) : std::make_unique<Engine::Db::MemoryBackend>());
  }
  auto* ranking_go = Engine::GameObject::Create("Ranking", root->GetTransform());
  // Auth comes first because Ranking is handed the pointer to it below; both share the one
  // database client.
  auto* auth = ranking_go->AddComponent<Auth>(db);
  services.ranking = ranking_go->AddComponent<Ranking>(db);
  services.ranking->mAuth = auth;
  services.ranking->mIsImportHousePilots = options.db_embedded;
  // Sign-in waits for the consent flow's answer.
  services.ranking->SetConsentReady([] { return Ads::ConsentManager::IsReady(); });
  Scene::Ranking::InstallOnlineServices(ranking_go->GetTransform());
  // Allies fly the records of the ranking's last fetch, or house pilots; the briefing lists them.
  ::Game::Manager::SetRecordFinder(FindAllyRecord);
  Scenes::Common::InstallServices({.allyCandidates = AllyCandidates});
  // Makes the ads, scene and ranking services reachable; they were created after the previous
  // Assign. It has to come before BackToTitle and Boot are added.
  hub->Assign(services);
  UI::SaveNotice::Create(root->GetTransform());

  // Components that read services when they are created come last.
  root->AddComponent<Scene::BackToTitle>();
  auto* boot = root->AddComponent<Boot>();
  // These fields are filled in after AddComponent has returned, so Boot cannot use them in its
  // constructor.
  boot->mKeepLogging = options.keep_logging;
  boot->mFirstScene = options.first_scene;
  boot->onBoot = std::move(options.on_boot);
  // Either one is enough: a run started without options.debug still gets the debug components when
  // the saved flag is true. A store without the flag counts as false.
  if (options.debug || services.save->GetBool(kDebugSettingKey, false)) {
    root->AddComponent<Scene::Command::Opener>();
    // Only debug runs write screenshots, whatever value was saved.
    root->AddComponent<DebugUI::Screenshot>();
    Scene::DebugBoot::Scene::RegisterCommand();
  }
  return root;
}

}  // namespace App
