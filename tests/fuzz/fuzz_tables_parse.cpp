// The ship and mission tables are data files: a damaged one must not crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/param.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);  // rejected inputs are logged; keep the run quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto ships = Game::PlayerData::Parse(text);
  for (const auto& ship : ships.mDatas) {
    if (ship.mInitialLevels.size() != 4 || ship.mMaxLevels.size() != 4) {
      __builtin_trap();  // rows are always padded to the four statuses
    }
  }
  (void)Game::Stage::StageData::Parse(text);
  return 0;
}
