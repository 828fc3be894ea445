/*
 * Reads a network's fault switches from a text setting, where a non-empty debug command wins over
 * the remote configuration.
 */
#include "ads/network_controls.h"

#include "debug/command.h"
#include "online/remote_config.h"

namespace App::Ads {

// Order and repeats do not matter, since flags are only ever switched on. "hang_init, fail_show"
// sets both: spaces around a word are trimmed before the comparison.
NetworkControls NetworkControls::Parse(std::string_view text) {
  NetworkControls controls;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    std::string_view word = text.substr(0, comma);
    while (!word.empty() && word.front() == ' ') {
      word.remove_prefix(1);
    }
    while (!word.empty() && word.back() == ' ') {
      word.remove_suffix(1);
    }
    controls.fail_init |= word == "fail_init";
    controls.fail_load |= word == "fail_load";
    controls.fail_show |= word == "fail_show";
    controls.hang_init |= word == "hang_init";
    controls.hang_load |= word == "hang_load";
    controls.hang_show |= word == "hang_show";
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return controls;
}

NetworkControls NetworkControls::Read(std::string_view network) {
  const std::string key = Key(network);
  std::string text = Command::GetString(key);
  // An empty command counts as unset, so it cannot switch off faults that come from the remote
  // configuration.
  if (text.empty()) {
    text = DebugUI::RemoteConfig::GetString(key);
  }
  return Parse(text);
}

void NetworkControls::RegisterCommand(std::string_view network) {
  Command::AddCmd(Key(network), {}, std::optional<std::string>(""), false, "#debug_help_adfault");
}

}  // namespace App::Ads
