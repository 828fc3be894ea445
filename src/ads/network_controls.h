#pragma once

#include <string>
#include <string_view>

namespace App::Ads {

// The test controls of one ad network, a comma-separated list such as
// "fail_load" or "hang_init,fail_show": fail to initialise, load or show,
// or never answer an initialisation, a load or a show. Read at every
// network operation from the debug command "<network>Fault" when it is set,
// else from the remote configuration string of the same key.
struct NetworkControls {
  bool fail_init = false;
  bool fail_load = false;
  bool fail_show = false;
  bool hang_init = false;
  bool hang_load = false;
  bool hang_show = false;

  static std::string Key(std::string_view network) { return std::string(network) + "Fault"; }
  // Unknown words are ignored.
  static NetworkControls Parse(std::string_view text);
  static NetworkControls Read(std::string_view network);
  // Registers the debug command (empty by default).
  static void RegisterCommand(std::string_view network);
};

}  // namespace App::Ads
