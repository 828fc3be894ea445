/*
 * Tracks progress towards achievements by pairing a table of goals with the counters in the user's
 * save data. The table is parsed once on first access, and an entry's id is also its index in both
 * lists. Reports from the game go through Add, which stops a counter exactly at its goal, and Got
 * later moves it one past. The progress and reward queries read their state from that position
 * alone, so no separate flags are stored.
 */
#include "online/achieve_data.h"

#include <set>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "persistence/user.h"

namespace App::Scene::Achieve {
namespace {

struct Table {
  bool loaded = false;
  std::vector<AchieveData::Data> datas;
};

Table& State() {
  static Table table;
  return table;
}

const std::vector<AchieveData::Data>& Datas() {
  Table& table = State();
  if (!table.loaded) {
    // Set before loading, so a failed load is logged once and leaves an empty table instead of
    // being retried on every call.
    table.loaded = true;
    const std::optional<std::string> text =
        Engine::AssetStore::Instance().LoadText(AchieveData::kAddress);
    std::string error = "no asset";
    std::optional<std::vector<AchieveData::Data>> parsed =
        text ? AchieveData::Parse(*text, &error) : std::nullopt;
    if (parsed) {
      table.datas = std::move(*parsed);
    } else {
      Engine::Log::Error(std::string(AchieveData::kAddress) + ": " + error);
    }
  }
  return table.datas;
}

App::User* UserData() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->User() : nullptr;
}

// The counter of `id`, the counters grown to the table's size if needed.
int* CounterOf(int id) {
  App::User* user = UserData();
  if (!user || id < 0 || id >= AchieveData::Count()) {
    return nullptr;
  }
  std::vector<int>& counts = user->AchieveCounts();
  // The list only grows: a save with 3 counters and a table of 5 gets two zeros, while surplus
  // counters stay. Growing can move the storage, so a pointer returned earlier must not be kept
  // across calls.
  if (counts.size() < Datas().size()) {
    counts.resize(Datas().size(), 0);
  }
  return &counts[id];
}

bool Fail(std::string* error, std::string text) {
  if (error) {
    *error = std::move(text);
  }
  return false;
}

}  // namespace

std::function<void(int)> AchieveData::OnEarnReward;
std::function<void(const std::string&)> AchieveData::OnCompleted;

std::optional<std::vector<AchieveData::Data>> AchieveData::Parse(const std::string& text,
                                                                 std::string* error) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // check rejects.
  const Engine::Json json = Engine::Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("datas") ||
      !json["datas"].is_array()) {
    Fail(error, "not an object with a list \"datas\"");
    return std::nullopt;
  }
  std::vector<Data> datas;
  std::set<std::string> keys;
  for (const Engine::Json& entry : json["datas"]) {
    // The id must equal the number of entries accepted so far, which is what lets Get and
    // CounterOf use it as an index.
    const int expected = static_cast<int>(datas.size());
    auto number = [&entry](const char* name, int min) -> std::optional<int> {
      if (!entry.is_object() || !entry.contains(name) || !entry[name].is_number_integer()) {
        return std::nullopt;
      }
      // Read as 64 bits so that the range is checked before narrowing to int; 1000000 passes and
      // 1000001 is refused.
      const auto value = entry[name].get<int64_t>();
      return value >= min && value <= 1'000'000 ? std::optional<int>(static_cast<int>(value))
                                                : std::nullopt;
    };
    const std::optional<int> id = number("id", 0);
    const std::optional<int> count = number("count", 1);
    const std::optional<int> reward = number("reward", 0);
    // The order matters: an entry that is not an object already fails on its id, so the key is
    // looked up only in objects.
    if (!id || *id != expected || !count || !reward || !entry.contains("key") ||
        !entry["key"].is_string() || entry["key"].get_ref<const std::string&>().empty()) {
      Fail(error, "entry " + std::to_string(expected) + ": needs id " + std::to_string(expected) +
                      ", a key, a count of at least 1 and a reward of at least 0");
      return std::nullopt;
    }
    Data data;
    data.id = *id;
    data.key = entry["key"].get<std::string>();
    data.desc = entry.contains("desc") && entry["desc"].is_string()
                    ? entry["desc"].get<std::string>()
                    : std::string();
    data.count = *count;
    data.reward = *reward;
    // Lookup by key returns the first match, so a second entry with the same key could never be
    // reached.
    if (!keys.insert(data.key).second) {
      Fail(error, "key \"" + data.key + "\" twice");
      return std::nullopt;
    }
    datas.push_back(std::move(data));
  }
  return datas;
}

int AchieveData::Count() {
  return static_cast<int>(Datas().size());
}

const AchieveData::Data* AchieveData::Get(int id) {
  const auto& datas = Datas();
  // The pointer leads into the table and is valid until SetTable or ResetTable replaces it.
  return id >= 0 && id < static_cast<int>(datas.size()) ? &datas[id] : nullptr;
}

const AchieveData::Data* AchieveData::Get(const std::string& key) {
  for (const Data& data : Datas()) {
    if (data.key == key) {
      return &data;
    }
  }
  return nullptr;
}

int AchieveData::Counter(int id) {
  const int* counter = CounterOf(id);
  return counter ? *counter : 0;
}

void AchieveData::Add(const std::string& key, int add) {
  const Data* data = Get(key);
  if (!data) {
    Engine::Log::Error("achievement: no entry \"" + key + "\"");
    return;
  }
  int* counter = CounterOf(data->id);
  // At the goal or past it nothing is added, which keeps a waiting reward waiting and a collected
  // one collected.
  if (!counter || *counter >= data->count) {
    return;
  }
  *counter += add;
  // With a goal of 10 and a counter at 8, adding 1 gives 9 and ends here unsaved. Adding 5 gives
  // 13, which is cut back to 10, since 11 would mean collected.
  if (*counter < data->count) {
    return;
  }
  *counter = data->count;
  UserData()->Save();
  if (OnCompleted) {
    OnCompleted(key);
  }
  Analytics::SetEvent("game_achieve_reward", "name", key);
  auto* hub = App::Manager::Instance();
  // The hub exists here, because CounterOf reached the user through it.
  if (::Ranking* ranking = hub->Ranking()) {
    if (::Ranking::Data* record = ranking->MyData()) {
      int cleared = 0;
      // The counter already stands at its goal, so the percentage includes this entry.
      const int percent = GetProgress(cleared);
      record->SetData("", -1, -1, -1, percent, false)
          .WithToken(ranking->GetGameObject()->DestroyToken())
          .Forget();
    }
  }
}

void AchieveData::AddEach(std::initializer_list<std::string> keys, int add) {
  for (const std::string& key : keys) {
    Add(key, add);
  }
}

void AchieveData::Set(const std::string& key, int value) {
  if (const Data* data = Get(key)) {
    // Goes through Add to share its limit and completion steps: from 3, a value of 7 adds 4. A
    // counter at or past its goal is left alone.
    Add(key, value - Counter(data->id));
  }
}

void AchieveData::Got(const std::string& key) {
  const Data* data = Get(key);
  int* counter = data ? CounterOf(data->id) : nullptr;
  if (!counter || *counter != data->count) {
    return;  // nothing waits (in progress, or already collected)
  }
  *counter += 1;
  // For a goal of 10 the counter now reads 11. The reward itself is not paid here; OnEarnReward is
  // not called.
  UserData()->Save();
  APP_TRACE("key:" + key);
}

int AchieveData::GetProgress(int& clear_num) {
  clear_num = 0;
  const int n = Count();
  for (int id = 0; id < n; ++id) {
    // Counts entries with a waiting reward as well as collected ones.
    clear_num += Counter(id) >= Get(id)->count ? 1 : 0;
  }
  // 2 of 3 gives 66. An empty table gives 0 and avoids the division by zero.
  return n > 0 ? static_cast<int>(static_cast<double>(clear_num) / n * 100) : 0;
}

bool AchieveData::IsRewardWaiting() {
  const int n = Count();
  for (int id = 0; id < n; ++id) {
    // Equality is needed, because a collected entry stands one above its goal.
    if (Counter(id) == Get(id)->count) {
      return true;
    }
  }
  return false;
}

void AchieveData::SetTable(std::vector<Data> datas) {
  // Marked as loaded so that the next access does not read the asset over this table.
  State().loaded = true;
  State().datas = std::move(datas);
}

void AchieveData::ResetTable() {
  // Clears the loaded flag too, so the next access loads the asset again.
  State() = {};
}

}  // namespace App::Scene::Achieve
