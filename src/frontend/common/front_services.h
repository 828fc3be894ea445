#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "mission/game_manager.h"

// What the screens reach of the application above them. The application installs the hooks
// when its root is built; every call is null-safe and answers as a bare world does (tools,
// tests of a screen on its own) while a hook is unset.
namespace Scenes::Common {

struct Services {
  // The records a sortie may fly beside, best first: the ranking's with a trace, topped up with
  // house pilots to at least `at_least` records.
  std::function<std::vector<Game::AllyRecord>(size_t at_least)> allyCandidates;
};

void InstallServices(Services services);

// The ally candidates, none while no source is installed.
std::vector<Game::AllyRecord> AllyCandidates(size_t at_least);

}  // namespace Scenes::Common
