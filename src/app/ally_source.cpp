#include "app/ally_source.h"

#include <memory>
#include <optional>

#include "engine/core/log.h"
#include "mission/game_manager.h"
#include "online/house_pilots.h"

namespace App {

int InstallSortieAllies(int best, const std::vector<std::string>& ids) {
  using Game::Manager;
  auto records = std::make_shared<std::vector<Manager::AllyRecord>>();
  for (const Engine::Json& j : HousePilots::Load()) {
    if (std::optional<Manager::AllyRecord> r = Manager::ReadAllyRecord(j)) {
      records->push_back(std::move(*r));
    } else {
      Engine::Log::Warning("house pilots: an unreadable record is left out");
    }
  }
  Manager::SetRecordFinder([records](const std::string& id) -> std::optional<Manager::AllyRecord> {
    for (const Manager::AllyRecord& r : *records) {
      if (r.id == id) {
        return r;
      }
    }
    return std::nullopt;
  });
  if (Manager* manager = Manager::Instance()) {
    manager->AllyDatas = Manager::PickAllies(*records, best, ids);
  }
  return static_cast<int>(records->size());
}

}  // namespace App
