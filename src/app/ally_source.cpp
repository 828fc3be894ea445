/*
 * Turns two sources, the ranking service's last fetch and the shipped house pilots, into one list
 * of AllyRecord values. Ranking rows are read afresh and converted at each call, so results follow
 * the latest fetch, while the pilots are parsed once and cached. Both lookups go through the
 * fetched rows first. InstallSortieAllies runs the whole chain: fetch, list, pick, then load the
 * picked traces.
 */
#include "app/ally_source.h"

#include <algorithm>
#include <memory>

#include "core/manager.h"
#include "engine/core/log.h"
#include "mission/game_manager.h"
#include "online/house_pilots.h"
#include "online/ranking.h"
#include "online/remote_config.h"

namespace App {
namespace {

AllyRecord FromRanking(const Ranking::Data& d) {
  AllyRecord r;
  r.id = d.id;
  r.name = d.name;
  r.score = d.score;
  r.player_id = d.player_id;
  r.cost_lv = d.cost_lv;
  r.shield_lv = d.shield_lv;
  r.vulcan_lv = d.vulcan_lv;
  r.homing_lv = d.homing_lv;
  r.good = d.good;
  r.defeat = d.defeat;
  r.trace = d.trace;
  r.trace_left_out = d.IsTraceLeftOut();
  r.trace_time = d.trace_time.value_or(0.0f);
  return r;
}

// The shipped house pilots, read once, best score first.
const std::vector<AllyRecord>& HousePilotRecords() {
  static const std::vector<AllyRecord> records = [] {
    std::vector<AllyRecord> out;
    for (const Engine::Json& j : HousePilots::Load()) {
      if (std::optional<AllyRecord> r = ::Game::Manager::ReadAllyRecord(j)) {
        out.push_back(std::move(*r));
      } else {
        Engine::Log::Warning("house pilots: an unreadable record is left out");
      }
    }
    // Stable, so equal scores keep the order they were loaded in: 900, 1200, 900 becomes 1200,
    // then the first 900, then the second.
    std::stable_sort(out.begin(), out.end(),
                     [](const AllyRecord& a, const AllyRecord& b) { return a.score > b.score; });
    return out;
  }();
  return records;
}

::Ranking* RankingService() {
  Manager* hub = Manager::Instance();
  return hub ? hub->Ranking() : nullptr;
}

// The pointer leads into the service's own list, so do not hold it across a co_await that may
// fetch again.
const std::vector<Ranking::Data>* Fetched() {
  ::Ranking* ranking = RankingService();
  return ranking ? &ranking->Datas() : nullptr;
}

}  // namespace

Engine::Task<> FetchAllyCandidates() {
  if (::Ranking* ranking = RankingService()) {
    co_await ranking->Get(DebugUI::RemoteConfig::GetInt("AllyRankingMax"), false);
  }
}

// `at_least` is no upper limit: with 5 fetched traces and 3 asked for, all 5 are returned; with 1,
// up to two pilots are added.
std::vector<AllyRecord> AllyCandidates(size_t at_least) {
  std::vector<AllyRecord> out;
  if (const std::vector<Ranking::Data>* fetched = Fetched()) {
    for (const Ranking::Data& d : *fetched) {
      if (d.HasTrace()) {
        out.push_back(FromRanking(d));
      }
    }
  }
  for (const AllyRecord& pilot : HousePilotRecords()) {
    if (out.size() >= at_least) {
      break;
    }
    const bool listed = std::any_of(out.begin(), out.end(),
                                    [&pilot](const AllyRecord& r) { return r.id == pilot.id; });
    if (!listed) {
      out.push_back(pilot);
    }
  }
  return out;
}

// Unlike AllyCandidates, this does not test HasTrace, so a fetched record may come back without
// one.
std::optional<AllyRecord> FindAllyRecord(const std::string& id) {
  if (const std::vector<Ranking::Data>* fetched = Fetched()) {
    for (const Ranking::Data& d : *fetched) {
      if (d.id == id) {
        return FromRanking(d);
      }
    }
  }
  for (const AllyRecord& pilot : HousePilotRecords()) {
    if (pilot.id == id) {
      return pilot;
    }
  }
  return std::nullopt;
}

Engine::Task<int> InstallSortieAllies(int best, std::vector<std::string> ids) {
  co_await FetchAllyCandidates();
  // Clamped first, since -1 turned into a size_t would be huge and pull in the whole list of
  // pilots.
  const std::vector<AllyRecord> candidates = AllyCandidates(static_cast<size_t>(std::max(best, 0)));
  if (::Game::Manager* manager = ::Game::Manager::Instance()) {
    manager->AllyDatas = ::Game::Manager::PickAllies(candidates, best, ids);
    if (::Ranking* ranking = RankingService()) {
      std::vector<std::string> picked;
      for (const ::Game::AllyData& ally : manager->AllyDatas) {
        picked.push_back(ally.mId);
      }
      if (!co_await ranking->LoadTraces(std::move(picked))) {
        Engine::Log::Warning("allies: a trace could not be read; that ally stays behind");
      }
    }
  }
  co_return static_cast<int>(candidates.size());
}

}  // namespace App
