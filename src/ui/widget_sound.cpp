/*
 * Forwards a sound address to the effect channel once every link leading there is known to exist.
 */
#include "ui/widget_sound.h"

#include "core/manager.h"
#include "resources/sound.h"

namespace App::UI {

void PlaySe(const std::string& addr) {
  auto* hub = Manager::Instance();
  if (addr.empty() || !hub || !hub->Sound() || !hub->Sound()->SE()) {
    return;
  }
  hub->Sound()->SE()->Play(addr);
}

}  // namespace App::UI
