#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "mission/ally_data.h"

// Where a sortie's allies come from. An ally is a ranking record with a trace: first the
// records of the ranking service's last fetch (its Datas, in ranking order, the player's own
// record included), then the shipped house pilots, which stand in wherever the ranking is short
// of records (a server with few players, an offline ranking, a tree that held records before
// the house pilots could be imported).
//
// A sortie chosen on screen: the mission select starts FetchAllyCandidates, the briefing waits
// for it, lists AllyCandidates(its slot count) and puts the chosen ids into the game manager's
// AllyDatas (an AllyData per id, in order), then reads their traces (the fetch lists records
// without them). At every (re)start the game manager looks each id up with FindAllyRecord, its
// record finder, and flies the record's trace.
namespace App {

using AllyRecord = ::Game::AllyRecord;

// Starts the ranking's fetch of ally candidates ("AllyRankingMax" best records) and completes
// when it is done; completes at once without a ranking service.
Engine::Task<> FetchAllyCandidates();

// Every fetched record that has a trace (or is listed with one left out), in ranking order;
// when they are fewer than `at_least`, the best-scoring house pilots that are not among them
// follow until there are `at_least`.
std::vector<AllyRecord> AllyCandidates(size_t at_least);

// The fetched record with this id, else the house pilot with it; nullopt when neither exists.
std::optional<AllyRecord> FindAllyRecord(const std::string& id);

// A sortie from the command line: fetches the candidates, then fills the game manager's
// AllyDatas with the `best` best candidates, or with `ids` in that order, and reads their
// traces. Completes with the number of candidates there were to choose from.
Engine::Task<int> InstallSortieAllies(int best, std::vector<std::string> ids);

}  // namespace App
