#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace App {

// The player's progress tree, stored as JSON under "User". Member order is
// the stored order.
struct SaveData {
  static constexpr int kStageCount = 4;
  static constexpr int kLevelCount = 10;
  static constexpr int kPlayerCount = 8;
  static constexpr int kStatusCount = 4;

  struct Area {
    struct Stage {
      struct Level {
        bool is_enable = false;
        bool is_clear = false;
        int score = 0;
      };
      bool is_enable = false;
      std::vector<Level> levels = std::vector<Level>(kLevelCount);
    };
    struct Player {
      std::vector<int> status_levels = std::vector<int>(kStatusCount, 0);
    };

    Area();

    int coin = 0;
    int play_count = 0;
    int play_time = 0;
    int high_score = 0;
    int high_mission_id = 0;
    std::vector<Stage> stage = std::vector<Stage>(kStageCount);
    std::vector<Player> player = std::vector<Player>(kPlayerCount);
    int selected_player_index = 0;

    Player& CurrentPlayer() { return player[selected_player_index]; }
    int GetTotalScore() const;
    // Copies each ship's initial status levels from the ship table.
    void ResetPlayer();
    // Pads arrays to their fixed sizes and clamps indices, so that stored
    // data from another build (or a damaged one) is safe to index.
    void Normalize();
  };

  std::vector<Area> areas;
  std::vector<int> achieve_counts;

  void Reset(int area_id);
  // The tree stored as `text`, with every area normalised; nothing (and the
  // reason in `error`) when the text is not a tree.
  static std::optional<SaveData> Parse(const std::string& text, std::string* error = nullptr);
  std::string ToJson() const;
};

// Owns the progress tree: loads it before the first frame and stores it
// after every change.
class User : public Engine::Behaviour {
 public:
  static constexpr const char* SaveKey = "User";
  static constexpr const char* kUnreadableKey = "User.unreadable";

  // Initial status levels of ship k, or nothing when the ship table has no
  // entry; the number of achievements. Set by the application.
  using ShipTable = std::function<std::optional<std::array<int, 4>>(int ship)>;
  static void SetShipTable(ShipTable table);
  static std::optional<std::array<int, 4>> InitialLevels(int ship);
  static void SetAchievementCount(std::function<int()> count);
  static int AchievementCount();

  explicit User(int area_count = 4);

  SaveData& Data() { return mSaveData; }
  SaveData::Area& Area() { return *mArea; }
  int AreaId() const { return mAreaId; }
  std::vector<int>& AchieveCounts() { return mSaveData.achieve_counts; }

  int Coin() const { return mArea->coin; }
  void SetCoin(int v);
  int PlayCount() const { return mArea->play_count; }
  void SetPlayCount(int v);
  int PlayTime() const { return mArea->play_time; }
  void SetPlayTime(int v);

  void Save();
  void Reload();
  void SetArea(int id);
  SaveData::Area& GetArea(int id) { return mSaveData.areas.at(id); }

 protected:
  void Start() override { Reload(); }

 private:
  SaveData mSaveData;
  SaveData::Area* mArea = nullptr;
  int mAreaId = 0;
};

}  // namespace App
