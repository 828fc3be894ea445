#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "engine/db/db_backend.h"
#include "engine/prefs/pref_store.h"

namespace Engine {
class GameObject;
class PrefStore;
}  // namespace Engine

namespace App {

class Manager;

// The application's scene data: the root object with the hub first and
// every service beside it, the scene manager with its layers, fade and
// shake. Registers the templates and scene types the screens need.
struct AppRootOptions {
  std::unique_ptr<Engine::PrefStore> prefs;  // null = in memory
  int area_count = 4;
  int canvas_width = 540;
  int canvas_height = 960;
  bool keep_logging = false;
  std::string first_scene = "Scenes.Title.Scene";  // empty: no screen (the services alone)
  std::function<Engine::Task<>()> on_boot;  // the first screen waits for its task
  std::string lang;  // "jp" or "us" overrides the saved language for this run
  // The debug tools (console and overlay keys) for this run; without it
  // they follow the saved setting kDebugSettingKey.
  bool debug = false;
  // Asset address of the remote configuration's shipped values.
  std::string remote_config_defaults = "RemoteConfig/defaults";
  // The ranking database; null = in memory, unless `db_refused` (the
  // configured database could not be used: sign-in and every ranking
  // operation fail, the game stays playable).
  std::unique_ptr<Engine::Db::Backend> db;
  bool db_refused = false;
  // `db` is the game's own database, not a server's: the house pilots are
  // imported into its empty ranking.
  bool db_embedded = false;
  // The remote configuration's override file; empty = none.
  std::filesystem::path remote_config_override;
  // The ad networks may be used (off in headless runs unless asked for),
  // and the consent form may be shown (without it the stored answer
  // decides).
  bool ad_networks = false;
  bool consent_form = false;
};

inline constexpr const char* kDebugSettingKey = "debug";

Engine::GameObject* BuildAppRoot(AppRootOptions options);
void RegisterAllTemplates();

}  // namespace App
