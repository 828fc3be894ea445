#include "online/online_services.h"

namespace Online {
namespace {

Services& Installed() {
  static Services services;
  return services;
}

}  // namespace

void InstallServices(Services services) {
  Installed() = std::move(services);
}

const Services& GetServices() {
  return Installed();
}

}  // namespace Online
