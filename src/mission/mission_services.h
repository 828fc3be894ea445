#pragma once

namespace Game {

// Installs the mission's answers to the services files of the folders below it (weapons, ...).
// Each answer looks the mission up when asked, so installing once serves every later manager.
void InstallMissionServices();

}  // namespace Game
