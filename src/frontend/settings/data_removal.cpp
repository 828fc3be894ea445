/*
 * Wipes the player's online data and then the local save, in one coroutine that awaits each
 * request before starting the next. The online steps go through Attempt(), so a std::exception
 * from one of them is logged and the rest still run. The ranking object is optional: without it
 * the coroutine goes straight to the local part.
 */
#include "frontend/settings/data_removal.h"

#include <exception>
#include <string>

#include "core/manager.h"
#include "engine/core/log.h"
#include "engine/db/db_client.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"

namespace App::Scene::Setting {
namespace {

constexpr const char* kGoodListTree = "GoodList";

// Awaits `task`; a failure is logged and the removal goes on.
Engine::Task<> Attempt(Engine::Task<> task, const char* what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    Engine::Log::Warning(std::string("data removal: ") + what + ": " + e.what());
  }
}

}  // namespace

Engine::Task<> RemoveAllData() {
  auto* hub = App::Manager::Instance();
  App::User* user = hub->User();
  ::Ranking* ranking = hub->Ranking();
  App::Save::Manager* save = hub->Save();
  // Without the progress or the save store nothing is removed, neither online nor local.
  if (!user || !save) {
    co_return;
  }

  // The records first, while the save store still names them.
  const int areas = static_cast<int>(user->Data().areas.size());
  const auto keep_tree = ranking && ranking->IsRelease() ? ::Ranking::ReleaseType::Release
                                                         : ::Ranking::ReleaseType::Debug;
  for (int area = 0; ranking && area < areas; ++area) {
    ranking->SetDefaultInstance(keep_tree, area);
    if (::Ranking::Data* record = ranking->MyData()) {
      co_await Attempt(record->Remove(), "ranking record");
    }
  }
  if (ranking) {
    const ::Ranking::Data* record = ranking->MyData();
    if (record && !record->id.empty() && ranking->Client()) {
      co_await Attempt(ranking->Client()->Child(kGoodListTree).Child(record->id).RemoveValue(),
                       "good marks");
    }
    if (Auth* auth = ranking->mAuth.Get()) {
      co_await Attempt(auth->DeleteAccount(), "account");
    }
    // The loop above moved the selection through the areas; the player's own area is put back
    // while `user` still holds the old progress.
    ranking->SetDefaultInstance(keep_tree, user->AreaId());
  }

  // Then the local data (the consent answer and every setting go with them).
  save->Delete("");
  if (ranking) {
    ranking->RemoveSaveData();
  }
  // Reload() comes after Delete() so that it reads the emptied store, and Flush() comes last to
  // cover all of these changes.
  user->Reload();
  save->Flush();
}

}  // namespace App::Scene::Setting
