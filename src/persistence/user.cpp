/*
 * Keeps the progress tree in memory and stores it as one JSON text through the save manager.
 * Reload parses that text or builds a fresh tree, selects area 0 and stores the result. The
 * setters change the area last chosen by SetArea and then write out the whole tree again. Starting
 * levels and the number of achievements come from two functions held in statics, which have to be
 * set before a Reload or Reset that should use them.
 */
#include "persistence/user.h"

#include <algorithm>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"
#include "persistence/save_manager.h"

namespace App {

WT_JSON_RECORD(SaveData::Area::Stage::Level, is_enable, is_clear, score)
WT_JSON_RECORD(SaveData::Area::Stage, is_enable, levels)
WT_JSON_RECORD(SaveData::Area::Player, status_levels)
WT_JSON_RECORD(SaveData::Area, coin, play_count, play_time, high_score, high_mission_id, stage,
               player, selected_player_index)
WT_JSON_RECORD(SaveData, areas, achieve_counts)

namespace {

// A static inside a function is built on first use, so the table can be set from other static
// initialisers in whatever order they run.
User::ShipTable& Ships() {
  static User::ShipTable table;
  return table;
}

std::function<int()>& Achievements() {
  static std::function<int()> count;
  return count;
}

}  // namespace

void User::SetShipTable(ShipTable table) {
  Ships() = std::move(table);
}

std::optional<std::array<int, 4>> User::InitialLevels(int ship) {
  return Ships() ? Ships()(ship) : std::nullopt;
}

void User::SetAchievementCount(std::function<int()> count) {
  Achievements() = std::move(count);
}

int User::AchievementCount() {
  return Achievements() ? Achievements()() : 0;
}

// Opens only the first level of the first stage. The member initialisers have already sized both
// vectors, so index 0 exists.
SaveData::Area::Area() {
  stage[0].is_enable = true;
  stage[0].levels[0].is_enable = true;
}

int SaveData::Area::GetTotalScore() const {
  int total = 0;
  for (const auto& s : stage) {
    for (const auto& level : s.levels) {
      total += level.score;
    }
  }
  return total;
}

void SaveData::Area::ResetPlayer() {
  for (int k = 0; k < kPlayerCount; ++k) {
    // A ship without an entry in the table keeps the levels it has.
    if (auto levels = User::InitialLevels(k)) {
      player[k].status_levels.assign(levels->begin(), levels->end());
    }
  }
}

// resize cuts as well as pads: 12 stored levels become 10, and 7 become 10 with three closed ones
// at the end. A bad player index goes to 0, not to the nearest valid one.
void SaveData::Area::Normalize() {
  stage.resize(kStageCount);
  for (auto& s : stage) {
    s.levels.resize(kLevelCount);
  }
  player.resize(kPlayerCount);
  for (auto& p : player) {
    p.status_levels.resize(kStatusCount, 0);
  }
  if (selected_player_index < 0 || selected_player_index >= kPlayerCount) {
    selected_player_index = 0;
  }
}

void SaveData::Reset(int area_id) {
  // at throws on a bad id before anything has changed. The achievement counts belong to the whole
  // tree, so resetting one area zeroes them for all.
  areas.at(area_id) = Area();
  areas[area_id].ResetPlayer();
  achieve_counts.assign(User::AchievementCount(), 0);
}

std::optional<SaveData> SaveData::Parse(const std::string& text, std::string* error) {
  try {
    const Engine::Json json = Engine::Json::parse(text);
    if (!json.is_object()) {
      // Valid JSON that is not a record ([], 5, null) is as unreadable as
      // broken text: reading it as an empty record would drop the progress.
      if (error) {
        *error = std::string("not a JSON object but ") + json.type_name();
      }
      return std::nullopt;
    }
    SaveData data = json.get<SaveData>();
    for (auto& area : data.areas) {
      area.Normalize();
    }
    return data;
  } catch (const std::exception& e) {
    if (error) {
      *error = e.what();
    }
    return std::nullopt;
  }
}

std::string SaveData::ToJson() const {
  return Engine::ToJsonText(*this);
}

User::User(int area_count) {
  // At least one area is made, even for a count of 0 or less, because mArea must have something to
  // point at.
  mSaveData.areas.resize(std::max(area_count, 1));
  mArea = &mSaveData.areas[0];
}

void User::SetCoin(int v) {
  mArea->coin = v;
  Save();
}

void User::SetPlayCount(int v) {
  mArea->play_count = v;
  Save();
}

void User::SetPlayTime(int v) {
  mArea->play_time = v;
  Save();
}

void User::Save() {
  Manager::Instance()->Save()->Set(SaveKey, mSaveData.ToJson());
}

void User::Reload() {
  const size_t n = mSaveData.areas.size();
  auto* save = Manager::Instance()->Save();
  const std::string text = save->GetString(SaveKey, "");

  std::optional<SaveData> parsed;
  if (!text.empty()) {
    std::string error;
    parsed = SaveData::Parse(text, &error);
    if (!parsed) {
      // Keep what could not be read, so nothing is lost, and start afresh.
      const std::string key =
          std::string(kUnreadableKey) + "." + std::to_string(Util::GetTotalSecondsFrom2024());
      // Has to come before the Save at the end, which overwrites the text under SaveKey. The time
      // in the key keeps copies from different moments apart.
      save->Set(key, text);
      Engine::Log::Warning("the saved user data could not be read (" + error +
                           "); it was kept under \"" + key + "\" and progress starts anew");
    }
  }

  if (parsed) {
    mSaveData = std::move(*parsed);
    // Only short lists are extended: with n at 4, a tree of 2 areas gains 2, and one of 6 keeps
    // all 6.
    while (mSaveData.areas.size() < n) {
      mSaveData.areas.emplace_back();
    }
    const size_t achievements = static_cast<size_t>(AchievementCount());
    if (mSaveData.achieve_counts.size() < achievements) {
      mSaveData.achieve_counts.resize(achievements, 0);
    }
  } else {
    mSaveData = SaveData();
    mSaveData.areas.resize(n);
    for (size_t a = 0; a < n; ++a) {
      mSaveData.Reset(static_cast<int>(a));
    }
  }

  // Replacing the tree can leave mArea pointing at freed areas, so it must be set again before it
  // is used.
  SetArea(0);
  Save();
}

void User::SetArea(int id) {
  // at throws before either member changes, so pointer and id stay in step.
  mArea = &mSaveData.areas.at(id);
  mAreaId = id;
}

}  // namespace App
