#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Game {

// A value that grows with a level from 1 to mMaxLevel: linear between mMin
// and mMax, or geometric from mMin by mRate per level ("Inflation").
class Param {
 public:
  enum class Type : int { Linear = 0, Inflation = 1 };

  Type mType = Type::Linear;
  float mMin = 0;
  float mMax = 0;
  int mMaxLevel = 10;
  float mRate = 0;
  int mLevel = 1;

  Param() = default;
  static Param MakeLinear(float min, float max, int max_level = 10);
  static Param MakeInflation(float min, float rate, int max_level = 10);
  // {"type":"Linear"|"Inflation","min":..,"max":..,"rate":..,"max_level":..};
  // members left out keep their defaults; nothing on a non-object.
  static std::optional<Param> FromJson(const nlohmann::ordered_json& j);
  // The table under `key` of `j` into `out`; `out` stays as it was without a valid one.
  static void ReadMember(const nlohmann::ordered_json& j, const char* key, Param& out);
  // The same, leaving `out` empty when the member is there but not a valid table.
  static void ReadMember(const nlohmann::ordered_json& j, const char* key,
                         std::optional<Param>& out);

  int Level() const { return mLevel; }
  void SetLevel(int level);
  float Value() const { return mValue; }
  // The value at `level`, leaving Level and Value alone.
  float GetValue(int level);

 private:
  std::vector<float> mValues;  // Inflation cache of levels 1..mMaxLevel
  float mValue = 0;
};

// Initial and maximum status levels per ship, from the asset "PlayerData".
class PlayerData {
 public:
  enum class StatusType : int { Cost = 0, Shield = 1, Beam = 2, Homing = 3, Max = 4 };
  struct Data {
    std::vector<int> mInitialLevels;
    std::vector<int> mMaxLevels;
  };

  std::vector<Data> mDatas;
  // The briefing's cost limit by the ship's Cost level ("cost_limit"); a table is required.
  Param mCostLimit;

  static const PlayerData& PlayerDatas();
  static const Data* Get(int id);
  // Parses the table text; malformed rows are skipped with a log line.
  static PlayerData Parse(const std::string& text);
};

}  // namespace Game

namespace Game::Stage {

// Music key and time limit per mission, from the asset "StageData",
// indexed by mission id (entry 0 unused).
class StageData {
 public:
  struct Data {
    std::string mBgm;
    int mTime = 0;
  };

  std::vector<Data> mDatas;

  static const StageData& StageDatas();
  static const Data* Get(int stage_id);
  static StageData Parse(const std::string& text);
};

}  // namespace Game::Stage
