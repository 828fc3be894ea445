// The placement ad network's feed is downloaded: any text must parse into
// bounded creatives or be refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ads/placement_network.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto feed = App::Ads::PlacementNetwork::Feed::Parse(text, error);
  if (feed) {
    for (const auto& creative : feed->creatives) {
      if (creative.id.empty() || creative.bars.size() > App::Ads::Creative::kMaxBars ||
          creative.headline.us.size() > App::Ads::Creative::kMaxText ||
          creative.headline.jp.size() > App::Ads::Creative::kMaxText) {
        __builtin_trap();  // a creative broke its bounds
      }
    }
  }
  return 0;
}
