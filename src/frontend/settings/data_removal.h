#pragma once

#include "engine/core/task.h"

namespace App::Scene::Setting {

// Removes every trace of the player: first their records in the ranking
// (each area's record, their good-mark list and their anonymous account),
// awaited one by one so that the local data they are found by still exist;
// then the whole save store, the local ranking record (the player gets a new
// one with a new random name) and the progress, which reloads as a new
// player's. A failed online removal is not reported; the local data go anyway.
Engine::Task<> RemoveAllData();

}  // namespace App::Scene::Setting
