// The saved progress tree is read back from disk: any text must parse to a
// tree that is safe to index, or be refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "persistence/user.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);  // rejected inputs are logged; keep the run quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto tree = App::SaveData::Parse(text);
  if (!tree) {
    return 0;
  }
  for (auto& area : tree->areas) {
    // Every index the game uses must be in range after parsing.
    auto& level =
        area.stage.at(App::SaveData::kStageCount - 1).levels.at(App::SaveData::kLevelCount - 1);
    level.score += area.CurrentPlayer().status_levels.at(App::SaveData::kStatusCount - 1);
    (void)area.GetTotalScore();
  }
  auto again = App::SaveData::Parse(tree->ToJson());
  if (!again || again->ToJson() != tree->ToJson()) {
    __builtin_trap();  // what we write must read back the same
  }
  return 0;
}
