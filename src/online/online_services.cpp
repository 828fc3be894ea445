/*
 * Keeps the screen callbacks in one shared slot, replaced whole by each install.
 */
#include "online/online_services.h"

#include "core/installed.h"

namespace Online {

void InstallServices(Services services) {
  App::Installed<Services>() = std::move(services);
}

const Services& GetServices() {
  return App::Installed<Services>();
}

}  // namespace Online
