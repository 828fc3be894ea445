/*
 * Evaluates level-based values and loads the ship and mission tables. Param computes a value by
 * interpolation or from a geometric cache filled on first use. Each table is parsed from its asset
 * on first access and kept, and its Get returns null for an id out of range. Bad rows are logged
 * and kept as filler entries, because a row's position is its id.
 */
#include "core/param.h"

#include <algorithm>

#include "engine/core/asset_store.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"

namespace Game {

Param Param::MakeLinear(float min, float max, int max_level) {
  Param p;
  p.mType = Type::Linear;
  p.mMin = min;
  p.mMax = max;
  p.mMaxLevel = max_level;
  return p;
}

Param Param::MakeInflation(float min, float rate, int max_level) {
  Param p;
  p.mType = Type::Inflation;
  p.mMin = min;
  p.mRate = rate;
  p.mMaxLevel = max_level;
  return p;
}

std::optional<Param> Param::FromJson(const Engine::Json& j) {
  if (!j.is_object()) {
    return std::nullopt;
  }
  Param p;
  // value() throws when a member has the wrong type, such as text under "min"; the whole table
  // then counts as invalid.
  try {
    p.mType =
        j.value("type", std::string("Linear")) == "Inflation" ? Type::Inflation : Type::Linear;
    p.mMin = j.value("min", 0.0f);
    // Without "max" a linear table is flat at mMin.
    p.mMax = j.value("max", p.mMin);
    p.mRate = j.value("rate", 0.0f);
    p.mMaxLevel = j.value("max_level", 10);
  } catch (const Engine::Json::exception&) {
    return std::nullopt;
  }
  // The linear form divides by mMaxLevel - 1.
  p.mMaxLevel = std::max(p.mMaxLevel, p.mType == Type::Linear ? 2 : 1);
  return p;
}

void Param::ReadMember(const nlohmann::ordered_json& j, const char* key, Param& out) {
  if (auto it = j.find(key); it != j.end()) {
    if (auto param = FromJson(*it)) {
      out = *param;
    }
  }
}

void Param::ReadMember(const nlohmann::ordered_json& j, const char* key,
                       std::optional<Param>& out) {
  if (auto it = j.find(key); it != j.end()) {
    out = FromJson(*it);
  }
}

// Needs mMaxLevel of at least 1, since std::clamp is undefined when the low bound exceeds the high
// one.
void Param::SetLevel(int level) {
  mLevel = std::clamp(level, 1, mMaxLevel);
  mValue = GetValue(level);
}

// Not const, because the first Inflation lookup fills mValues and overwrites mMax. The cache is
// built only while empty, so mMin, mRate and mMaxLevel must be final by then. Levels out of range
// are clamped.
float Param::GetValue(int level) {
  if (mType == Type::Inflation && mValues.empty()) {
    mValues.resize(std::max(mMaxLevel, 1));
    mValues[0] = mMin;
    // With mMin 100, mRate 0.5 and three levels the cache holds 100, 150, 225.
    for (size_t i = 1; i < mValues.size(); ++i) {
      mValues[i] = mValues[i - 1] * (1 + mRate);
    }
    mMax = mValues.back();
  }
  const int i = std::clamp(level, 1, std::max(mMaxLevel, 1)) - 1;
  if (mType == Type::Inflation) {
    return mValues[i];
  }
  // MakeLinear stores its limit as given, so a limit of 1 can reach this point and would divide by
  // zero below.
  if (mMaxLevel < 2) {
    return mMin;
  }
  // Level 3 of 5 gives 2 / 4 = 0.5, so a range of 10 to 20 yields 15.
  const float a = static_cast<float>(i) / static_cast<float>(mMaxLevel - 1);
  return (1 - a) * mMin + a * mMax;
}

namespace {

// The static exists once per Table type, so each type must stay tied to one address and parser. A
// missing asset is cached as an empty table and not looked up again.
template <class Table>
const Table& LoadOnce(const char* address, Table (*parse)(const std::string&)) {
  static const Table table = [&] {
    auto text = Engine::AssetStore::Instance().LoadText(address);
    if (!text) {
      Engine::Log::Error(std::string("missing table ") + address);
      return Table{};
    }
    return parse(*text);
  }();
  return table;
}

std::vector<int> IntArray(const Engine::Json& j, const char* key) {
  std::vector<int> out;
  if (auto it = j.find(key); it != j.end() && it->is_array()) {
    for (const auto& v : *it) {
      // A non-integer becomes 0 instead of being dropped, so later levels keep their StatusType
      // position.
      out.push_back(v.is_number_integer() ? v.get<int>() : 0);
    }
  }
  return out;
}

}  // namespace

PlayerData PlayerData::Parse(const std::string& text) {
  PlayerData table;
  // With exceptions off, bad syntax gives a discarded value, which fails the is_object test below.
  const Engine::Json j = Engine::Json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("ships") || !j["ships"].is_array()) {
    Engine::Log::Error("PlayerData: expected {\"ships\": [...]}");
    return table;
  }
  for (const auto& row : j["ships"]) {
    Data d;
    if (row.is_object()) {
      d.mInitialLevels = IntArray(row, "initial_levels");
      d.mMaxLevels = IntArray(row, "max_levels");
    }
    const size_t n = static_cast<size_t>(StatusType::Max);
    if (d.mInitialLevels.size() != n || d.mMaxLevels.size() != n) {
      Engine::Log::Error("PlayerData: ship " + std::to_string(table.mDatas.size()) +
                         " needs four initial and four maximum levels");
      // Keeps the levels that are there: {3, 2} becomes {3, 2, 1, 1}, and a fifth level is cut.
      d.mInitialLevels.resize(n, 1);
      d.mMaxLevels.resize(n, 1);
    }
    table.mDatas.push_back(std::move(d));
  }
  if (std::optional<Param> cost =
          j.contains("cost_limit") ? Param::FromJson(j["cost_limit"]) : std::nullopt) {
    table.mCostLimit = *cost;
  } else {
    Engine::Log::Error("PlayerData: \"cost_limit\" needs a level table");
  }
  return table;
}

const PlayerData& PlayerData::PlayerDatas() {
  return LoadOnce<PlayerData>("PlayerData", &Parse);
}

const PlayerData::Data* PlayerData::Get(int id) {
  const auto& datas = PlayerDatas().mDatas;
  return id >= 0 && id < static_cast<int>(datas.size()) ? &datas[id] : nullptr;
}

}  // namespace Game

namespace Game::Stage {

StageData StageData::Parse(const std::string& text) {
  StageData table;
  const Engine::Json j = Engine::Json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("missions") || !j["missions"].is_array()) {
    Engine::Log::Error("StageData: expected {\"missions\": [...]}");
    return table;
  }
  for (const auto& row : j["missions"]) {
    Data d;
    // A missing member reads as null here, so the type tests fail without an exception.
    if (row.is_object() && row.value("bgm", Engine::Json()).is_string() &&
        row.value("time", Engine::Json()).is_number_integer()) {
      d.mBgm = row["bgm"].get<std::string>();
      d.mTime = row["time"].get<int>();
    } else if (!row.is_null()) {
      Engine::Log::Error("StageData: mission " + std::to_string(table.mDatas.size()) +
                         " needs \"bgm\" text and a whole \"time\"");
    }
    // A null row adds an empty entry without a log line, which keeps the following mission ids in
    // place.
    table.mDatas.push_back(std::move(d));
  }
  return table;
}

const StageData& StageData::StageDatas() {
  return LoadOnce<StageData>("StageData", &Parse);
}

const StageData::Data* StageData::Get(int stage_id) {
  const auto& datas = StageDatas().mDatas;
  return stage_id >= 0 && stage_id < static_cast<int>(datas.size()) ? &datas[stage_id] : nullptr;
}

}  // namespace Game::Stage
