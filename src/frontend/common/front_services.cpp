/*
 * Keeps the installed hooks in one static object, which AllyCandidates consults at each call.
 */
#include "frontend/common/front_services.h"

#include <utility>

namespace Scenes::Common {
namespace {

Services& Installed() {
  static Services services;
  return services;
}

}  // namespace

void InstallServices(Services services) {
  // Replaces the whole set: a hook left unset in the new one is gone, even if installed before.
  Installed() = std::move(services);
}

std::vector<Game::AllyRecord> AllyCandidates(size_t at_least) {
  const Services& services = Installed();
  return services.allyCandidates ? services.allyCandidates(at_least)
                                 : std::vector<Game::AllyRecord>{};
}

}  // namespace Scenes::Common
