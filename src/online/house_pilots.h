#pragma once

#include <string>
#include <vector>

#include "engine/core/json_record.h"
#include "engine/core/task.h"
#include "engine/db/db_client.h"

// The house pilots: ranking records shipped with the game (made by scripts/house_pilots.sh from
// autopilot sorties), so that a fresh install, with no server and no other players, still has
// wingmen. They are ordinary records in the ranking record's JSON form.
namespace HousePilots {

constexpr const char* kAddress = "Ranking/house_pilots.json";

// The shipped records; empty (logged) when the asset is missing or not a JSON array of objects
// each with an "id" of letters, digits, '-' and '_'.
std::vector<Engine::Json> Load();

// Writes every record to tree/<id> when the tree holds no record yet, and completes with the
// number written (0 when the tree already had records). Meant for the embedded database only:
// the game never writes its house pilots into a server's tree.
Engine::Task<int> ImportIfEmpty(Engine::Db::Reference tree, std::vector<Engine::Json> records);

}  // namespace HousePilots
