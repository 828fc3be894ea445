// Ranking records and good-mark lists are read from a database other players
// write to: any text must be refused or give a record within its limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "engine/db/db_backend.h"
#include "online/ranking_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = Engine::Db::ParseJson(text);
  if (!value) {
    return 0;
  }
  // A tree's children, as a fetch walks them.
  for (const auto& node : Engine::Db::TreeOps::Children(*value)) {
    for (bool extended : {false, true}) {
      if (auto record = RankingData::Read(node.value, extended)) {
        if (record->id.size() > RankingData::kMaxIdBytes ||
            record->trace.size() > RankingData::kMaxTraceBytes) {
          __builtin_trap();
        }
        (void)record->ToJsonText();
      }
    }
  }
  (void)RankingData::Read(*value, true);
  (void)Engine::Db::TreeOps::Order(Engine::Db::TreeOps::Children(*value), "score", 5, true);
  return 0;
}
