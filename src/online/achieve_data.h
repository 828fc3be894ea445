#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace App::Scene::Achieve {

// The achievements: counters with goals, kept in the user's save data
// (App::User::AchieveCounts, one counter per entry id). A counter below its
// goal is in progress, at the goal completed with its reward waiting, one
// past the goal collected. The table is the asset "AchieveData", loaded on
// first use and kept for the run.
class AchieveData {
 public:
  static constexpr const char* kAddress = "AchieveData";

  struct Data {
    int id = 0;        // index of the counter
    std::string key;   // what the game reports ("play1", "m1_clear1", ...)
    std::string desc;  // a note for the table's readers
    int count = 1;     // the goal
    int reward = 0;    // good marks paid on collection
  };

  // The table read from `text`, or nothing (and the reason in `error`)
  // unless it is a list of entries whose ids are exactly 0..n-1 in order,
  // with unique keys, goals of at least 1 and rewards of at least 0.
  static std::optional<std::vector<Data>> Parse(const std::string& text, std::string* error);

  static int Count();
  static const Data* Get(int id);
  static const Data* Get(const std::string& key);
  // The user's counter of entry `id` (0 for a missing one).
  static int Counter(int id);

  // Adds `add` to the counter of `key`. Completing the goal saves the user
  // data, shows the toast, reports "game_achieve_reward" and sends the
  // player's new percentage with their ranking record; a counter never
  // passes its goal here. Below the goal nothing is saved.
  static void Add(const std::string& key, int add);
  // `Add` to every key of a family reported by one event (entries that
  // differ only in their goals).
  static void AddEach(std::initializer_list<std::string> keys, int add);
  static void Set(const std::string& key, int value);
  // Marks the waiting reward of `key` as collected and saves.
  static void Got(const std::string& key);
  // Percentage of cleared entries (truncated); `clear_num` gets their number.
  static int GetProgress(int& clear_num);
  // Whether some entry's reward waits to be collected.
  static bool IsRewardWaiting();

  // Pays a collected reward (the ranking service adds it to the good marks).
  static std::function<void(int reward)> OnEarnReward;
  // Announces a completed entry (the toast, installed by the screens).
  static std::function<void(const std::string& key)> OnCompleted;

  // Replaces the loaded table (tests; the asset otherwise).
  static void SetTable(std::vector<Data> datas);
  static void ResetTable();
};

}  // namespace App::Scene::Achieve
