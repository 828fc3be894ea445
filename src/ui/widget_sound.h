#pragma once

#include <string>

namespace App::UI {

// Plays a UI sound effect by address on the hub's effect channel; nothing
// when the address is empty or there is no sound manager.
void PlaySe(const std::string& addr);

}  // namespace App::UI
