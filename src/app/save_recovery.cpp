/*
 * Brings back player progress from save stores that were moved aside. The start-up check walks the
 * copies and either restores one at once or returns its path to be offered. A component holding
 * such a path waits for the title scene, asks once, and restores or retires the copy by the
 * answer. Both routes share one restore step, which overwrites the store in use and then renames
 * the copy.
 */
#include "app/save_recovery.h"

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"
#include "engine/db/sqlite_file.h"
#include "frontend/title/title_scene.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"

namespace App {
namespace {

namespace fs = std::filesystem;

// Falls back to the key itself when there is no manager or text table, so the dialog still has
// something to show.
std::string Localized(const char* key) {
  auto* hub = Manager::Instance();
  return hub && hub->Text() ? hub->Text()->Get(key) : std::string(key);
}

}  // namespace

bool SaveRecovery::HasProgress(const Engine::PrefStore& store) {
  const std::optional<SaveData> data = SaveData::Parse(store.GetString(User::SaveKey, ""));
  if (!data) {
    // Text that cannot be read is kept by the user data under its own key;
    // the store does not count as empty.
    return !store.GetString(User::SaveKey, "").empty();
  }
  // One sign is enough: an area with no plays and a score of 0 still counts when a single level in
  // it is cleared.
  for (const auto& area : data->areas) {
    if (area.play_count > 0 || area.GetTotalScore() > 0) {
      return true;
    }
    for (const auto& stage : area.stage) {
      for (const auto& level : stage.levels) {
        if (level.is_clear) {
          return true;
        }
      }
    }
  }
  return false;
}

// The first copy that is readable and has progress decides the outcome; copies after it in the
// list are not looked at.
fs::path SaveRecovery::Check(Engine::PrefStore& store, const fs::path& file) {
  for (const fs::path& copy : Engine::SqliteFile::MovedAsideCopies(file)) {
    auto values = Engine::PrefStore::ReadCopy(copy);
    if (!values) {
      continue;  // really corrupt: it stays where it is, for a person to look at
    }
    // A copy without progress is passed over so that it cannot hide a later one that has some.
    if (!HasProgress(*values)) {
      continue;
    }
    if (!HasProgress(store)) {
      Restore(store, copy);
      return {};
    }
    Engine::Log::Warning("save store: " + copy.string() +
                         " holds progress set aside earlier; it is offered on the title screen");
    return copy;
  }
  return {};
}

bool SaveRecovery::Restore(Engine::PrefStore& store, const fs::path& copy) {
  auto values = Engine::PrefStore::ReadCopy(copy);
  if (!values) {
    Engine::Log::Error("save store: " + copy.string() + " can no longer be read");
    return false;
  }
  // Both values must be taken before ReplaceAll, which overwrites the record they are read from.
  const bool keep_current = HasProgress(store);
  const std::string current = store.GetString(User::SaveKey, "");
  store.ReplaceAll(*values);
  // Written after the replacement, so the backup lands among the restored values instead of being
  // replaced with the old ones.
  if (keep_current) {
    store.SetString(kReplacedKey, current);
  }
  // A failed rename does not undo the restore; it only changes the log text, and the result is
  // still true.
  std::string error;
  const fs::path retired = Engine::SqliteFile::RetireCopy(copy, "restored", error);
  Engine::Log::Warning(
      "save store: restored the progress set aside in " + copy.string() +
      (keep_current ? std::string("; the replaced progress is kept under \"") + kReplacedKey + "\""
                    : std::string()) +
      (retired.empty() ? "; could not rename the copy: " + error
                       : "; the copy is now " + retired.string()));
  store.Save();
  return true;
}

void SaveRecovery::Update() {
  if (mOffered || mCopy.empty()) {
    return;
  }
  auto* hub = Manager::Instance();
  auto* scenes = hub ? hub->Scene() : nullptr;
  const auto* top = scenes ? scenes->GetCurrentScene(Scene::Layer::Scenes) : nullptr;
  // Until the title is the top scene and no scene change is under way, each update returns here
  // and the next one tries again.
  if (!top || scenes->IsBusy() || std::string(top->TypeName()) != Scenes::Title::Scene::kTypeName) {
    return;
  }
  // Set when the dialog is opened, not when it is answered, so later updates do not open a second
  // one.
  mOffered = true;
  Scene::CommonDialog::Scene::Open(
      Localized("common_save_restore_desc"), [this](int button) { OnAnswer(button); },
      Localized("common_save_restore_title"),
      Scene::CommonDialog::Scene::ButtonType::YesNoButton());
}

void SaveRecovery::OnAnswer(int button) {
  auto* hub = Manager::Instance();
  if (!hub || !hub->Save()) {
    return;
  }
  // Button 0 restores; any other value keeps the current progress and retires the copy as "kept".
  if (button == 0) {
    hub->Save()->Flush();  // the backup of the current progress must be its latest state
    // The store has changed underneath the user data, so that is reloaded, but only after a
    // restore that succeeded.
    if (Restore(hub->Save()->Store(), mCopy) && hub->User()) {
      hub->User()->Reload();
    }
    return;
  }
  std::string error;
  const fs::path kept = Engine::SqliteFile::RetireCopy(mCopy, "kept", error);
  Engine::Log::Warning("save store: the player kept the current progress; the set-aside copy " +
                       (kept.empty() ? "stays at " + mCopy.string() + " (" + error + ")"
                                     : "is now " + kept.string()));
}

}  // namespace App
