/*
 * Builds a Feed from JSON text, where only the creatives can fail the parse; placements and
 * durations are optional and keep the struct's starting values.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "ads/placement_network.h"

// The feed's parsing lives apart from the network's coroutines, so that the
// fuzz target can build it with the sanitizers.
namespace App::Ads::PlacementNetwork {

std::optional<Feed> Feed::Parse(std::string_view json, std::string& error) {
  auto creatives = ParseCreatives(json, error);
  if (!creatives) {
    return std::nullopt;
  }
  Feed feed;
  feed.creatives = std::move(*creatives);
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (auto placements = doc.find("placements");
      placements != doc.end() && placements->is_object()) {
    for (const auto& [id, format] : placements->items()) {
      // Entries that are not strings are skipped, and a 33rd string entry is dropped.
      if (format.is_string() && feed.placements.size() < 32) {
        feed.placements[id] = format.get<std::string>();
      }
    }
  }
  auto seconds = [&doc](const char* key, float fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number()) {
      return fallback;
    }
    // Numbers are pulled into 1 to 60, so 0 becomes 1 and 90 becomes 60. Client::Load needs them
    // above zero, because it stores the ad kind as the sign.
    return std::clamp(it->get<float>(), 1.0f, 60.0f);
  };
  feed.reward_seconds = seconds("reward_seconds", feed.reward_seconds);
  feed.interstitial_seconds = seconds("interstitial_seconds", feed.interstitial_seconds);
  return feed;
}

}  // namespace App::Ads::PlacementNetwork
