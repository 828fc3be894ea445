/*
 * Builds a player's ranking record and writes it to the ranking service, either whole or field by
 * field. SetData and SetDataExt first store the given values in the members and then go through
 * Send, which waits its turn on the service's busy flag, stamps the date, gives the record an id
 * if it has none and picks the form of the write. A whole write reads the members, while a field
 * write uses the arguments, so both must carry the same values. Without a service the sends end
 * quietly and only the members change.
 */
#include "online/ranking_data.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>

#include "core/manager.h"
#include "core/util.h"
#include "engine/math/random.h"
#include "online/auth.h"
#include "online/ranking.h"
#include "resources/text_manager.h"

namespace {

// Milliseconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetMs = 62135596800000LL;

// The table mixes no small or voiced kana, so any entry can stand at any place in a name.
const char* const kKatakana[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ",
                                 "シ", "ス", "セ", "ソ", "タ", "チ", "ツ", "テ", "ト", "ナ", "ニ",
                                 "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム",
                                 "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ"};
constexpr const char* kConsonants = "bcdfghjklmnpqrstvwxyz";
constexpr const char* kVowels = "aeiou";

// Null when there is no manager as well as when the manager has no ranking service, so callers
// need a single test.
Ranking* Service() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->Ranking() : nullptr;
}

}  // namespace

RankingData RankingData::CreateBase() {
  RankingData data;
  data.name = GenerateRandomName();
  return data;
}

RankingData RankingData::Create() {
  RankingData data = CreateBase();
  data.trace.clear();
  return data;
}

// Japanese names are two katakana, a long-vowel mark and one more katakana. Other languages, or a
// missing text manager, give six Latin letters.
std::string RankingData::GenerateRandomName() {
  // A look, drawn from the cosmetic stream: it shifts none of the seeded game's draws, and a
  // seeded run draws the same names.
  Engine::Random& random = Engine::Random::Cosmetic();
  const auto* hub = App::Manager::Instance();
  const bool japanese =
      hub && hub->Text() && hub->Text()->Language() == App::Text::Manager::Lang::Jp;
  std::string name;
  if (japanese) {
    // The count is passed as the upper bound here and for the letters below, so the indexing
    // relies on Range leaving that bound out.
    const int count = static_cast<int>(std::size(kKatakana));
    name += kKatakana[random.Range(0, count)];
    name += kKatakana[random.Range(0, count)];
    name += "ー";
    name += kKatakana[random.Range(0, count)];
    return name;
  }
  // Even positions take a consonant and odd ones a vowel, and the first letter is made upper case:
  // b, a, k, e, l, o gives "Bakelo".
  for (int i = 0; i < 6; ++i) {
    const char* letters = i % 2 == 0 ? kConsonants : kVowels;
    char c = letters[random.Range(0, static_cast<int>(std::char_traits<char>::length(letters)))];
    name += i == 0 ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name;
}

// Adds the zone's current offset, daylight saving included, to UTC. At UTC+9 tm_gmtoff is 32400
// seconds, so 32400000 ms are added before the shift to year 1. The result is therefore wall-clock
// time and can step back when the offset changes.
int64_t RankingData::Now() {
  const auto now = std::chrono::system_clock::now();
  const int64_t utc_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return utc_ms + static_cast<int64_t>(local.tm_gmtoff) * 1000 + kEpochOffsetMs;
}

// The keys must match those used by the single-field setters and by Read. Otherwise a field write
// would land beside the member written by a whole write. trace_time is left out.
Engine::Json RankingData::ToJson() const {
  Engine::Json json = Engine::Json::object();
  json["id"] = id;
  json["name"] = name;
  json["score"] = score;
  json["player_id"] = player_id;
  json["mission_id"] = mission_id;
  json["achieve"] = achieve;
  json["date"] = date;
  json["cost_lv"] = cost_lv;
  json["vulcan_lv"] = vulcan_lv;
  json["homing_lv"] = homing_lv;
  json["shield_lv"] = shield_lv;
  json["defeat"] = defeat;
  json["good"] = good;
  json["trace"] = trace;
  return json;
}

Engine::Task<> RankingData::SetData(std::string name, int score, int player_id, int mission_id,
                                    int achieve, bool is_send_all) {
  APP_TRACE("name:" + name + " score:" + std::to_string(score) +
            " player_id:" + std::to_string(player_id) +
            " mission_id:" + std::to_string(mission_id) + " achieve:" + std::to_string(achieve));
  // Members are updated before the send because a whole write takes its content from them, not
  // from the arguments.
  if (!name.empty()) {
    this->name = name;
  }
  if (score >= 0) {
    this->score = score;
  }
  if (player_id >= 0) {
    this->player_id = player_id;
  }
  if (mission_id >= 0) {
    this->mission_id = mission_id;
  }
  if (achieve >= 0) {
    this->achieve = achieve;
  }
  // Only a score above 0 renews the date; a score of 0 is stored and sent under the old one. For
  // example, an empty name, player_id 3 and -1 elsewhere sends just player_id, plus the existing
  // date if it is above 0. The trailing -1 values belong to the other group and are not looked at
  // when ext is false.
  Engine::Task<> send = Send(score > 0, is_send_all, false, std::move(name), score, player_id,
                             mission_id, achieve, {}, -1, -1, -1, -1, -1, -1);
  co_await std::move(send);
}

Engine::Task<> RankingData::SetDataExt(std::string trace, int cost_lv, int vulcan_lv, int homing_lv,
                                       int shield_lv, int good, int defeat, bool is_send_all,
                                       bool is_not_send_yet) {
  if (!trace.empty()) {
    this->trace = trace;
  }
  // Pairs each argument with its member so that one loop applies the rule that negative means
  // keep. Good comes before defeat here and in Send, the reverse of their order in the record;
  // swapped ints would still compile.
  for (auto [value, member] :
       {std::pair{cost_lv, &this->cost_lv}, std::pair{vulcan_lv, &this->vulcan_lv},
        std::pair{homing_lv, &this->homing_lv}, std::pair{shield_lv, &this->shield_lv},
        std::pair{good, &this->good}, std::pair{defeat, &this->defeat}}) {
    if (value >= 0) {
      *member = value;
    }
  }
  // The values now wait in the members, without a new date, until a later whole write carries
  // them.
  if (is_not_send_yet) {
    co_return;
  }
  Engine::Task<> send = Send(true, is_send_all, true, {}, -1, -1, -1, -1, std::move(trace), cost_lv,
                             vulcan_lv, homing_lv, shield_lv, good, defeat);
  co_await std::move(send);
}

Engine::Task<> RankingData::Send(bool update_date, bool is_send_all, bool ext, std::string name,
                                 int score, int player_id, int mission_id, int achieve,
                                 std::string trace, int cost_lv, int vulcan_lv, int homing_lv,
                                 int shield_lv, int good, int defeat) {
  Ranking* service = Service();
  if (!service) {
    co_return;
  }
  // The wait stays outside the try block: if it throws, this call has not taken the busy flag and
  // must not clear it. Nothing suspends between the end of the wait and SetBusy(true).
  Engine::Task<> wait = service->WaitBusy();
  co_await std::move(wait);
  service->SetBusy(true);
  service->SetDirty(true);
  service->SetError(false);
  try {
    if (update_date) {
      date = Now();
    }
    bool whole = is_send_all || service->IsSendAll();
    // A record without an id has no entry in the tree yet, so single fields would leave it
    // incomplete; the first send is forced to be whole. The id is set before SaveData is called
    // and before the write starts, and it stays set if the write fails.
    if (id.empty()) {
      id = Auth::GenerateUniqId();
      whole = true;
      service->SaveData();
    }
    if (whole) {
      Engine::Task<> all = SetAllTask();
      co_await std::move(all);
    } else {
      // Writes the fields of one group together and waits for them all. Setters given a "keep"
      // value add a task that does nothing, so the list needs no filtering.
      std::vector<Engine::Task<>> fields;
      if (ext) {
        fields.push_back(SetTraceTask(std::move(trace)));
        fields.push_back(SetCostLvTask(cost_lv));
        fields.push_back(SetVulcanLvTask(vulcan_lv));
        fields.push_back(SetHomingLvTask(homing_lv));
        fields.push_back(SetShieldLvTask(shield_lv));
        fields.push_back(SetGoodTask(good));
        fields.push_back(SetDefeatTask(defeat));
      } else {
        fields.push_back(SetNameTask(std::move(name)));
        fields.push_back(SetScoreTask(score));
        fields.push_back(SetPlayerIdTask(player_id));
        fields.push_back(SetMissionIdTask(mission_id));
        fields.push_back(SetAchieveTask(achieve));
      }
      // The date goes with either group, even when this call did not renew it; a date of 0 is
      // skipped by its setter.
      fields.push_back(SetDateTask(date));
      Engine::Task<> all = Engine::WhenAll(std::move(fields));
      co_await std::move(all);
    }
  } catch (...) {
    APP_TRACE("finished");
    service->SetUnsent(true);
    service->SetBusy(false);
    throw;
  }
  APP_TRACE("finished");
  service->SetUnsent(false);
  service->SetBusy(false);
}

// Does not touch the busy flag itself; Send holds it around this call. An empty id ends the task,
// since there is no child to write to.
Engine::Task<> RankingData::SetAllTask() {
  Ranking* service = Service();
  if (!service || id.empty()) {
    co_return;
  }
  Engine::Task<> write = service->Child(id).SetRawJson(ToJsonText());
  co_await std::move(write);
}

// Writes one member under the record's id and leaves its siblings alone. The key must outlive the
// task because only the pointer is kept; the callers here pass literals.
Engine::Task<> RankingData::SetField(const char* key, Engine::Json value) {
  Ranking* service = Service();
  if (!service || id.empty()) {
    co_return;
  }
  Engine::Task<> write = service->Child(id).Child(key).SetValue(std::move(value));
  co_await std::move(write);
}

namespace {
// A task that completes without writing, so that both branches of the setters below return the
// same type.
Engine::Task<> Nothing() {
  co_return;
}
}  // namespace

Engine::Task<> RankingData::SetNameTask(std::string value) {
  return value.empty() ? Nothing() : SetField("name", std::move(value));
}
Engine::Task<> RankingData::SetScoreTask(int value) {
  return value < 0 ? Nothing() : SetField("score", value);
}
Engine::Task<> RankingData::SetPlayerIdTask(int value) {
  return value < 0 ? Nothing() : SetField("player_id", value);
}
Engine::Task<> RankingData::SetMissionIdTask(int value) {
  return value < 0 ? Nothing() : SetField("mission_id", value);
}
Engine::Task<> RankingData::SetAchieveTask(int value) {
  return value < 0 ? Nothing() : SetField("achieve", value);
}
// Unlike the other numbers, 0 is also skipped here, because it is the date of a record that has
// not been stamped.
Engine::Task<> RankingData::SetDateTask(int64_t value) {
  return value <= 0 ? Nothing() : SetField("date", value);
}
Engine::Task<> RankingData::SetTraceTask(std::string value) {
  return value.empty() ? Nothing() : SetField("trace", std::move(value));
}
Engine::Task<> RankingData::SetCostLvTask(int value) {
  return value < 0 ? Nothing() : SetField("cost_lv", value);
}
Engine::Task<> RankingData::SetVulcanLvTask(int value) {
  return value < 0 ? Nothing() : SetField("vulcan_lv", value);
}
Engine::Task<> RankingData::SetHomingLvTask(int value) {
  return value < 0 ? Nothing() : SetField("homing_lv", value);
}
Engine::Task<> RankingData::SetShieldLvTask(int value) {
  return value < 0 ? Nothing() : SetField("shield_lv", value);
}
Engine::Task<> RankingData::SetGoodTask(int value) {
  return value < 0 ? Nothing() : SetField("good", value);
}
Engine::Task<> RankingData::SetDefeatTask(int value) {
  return value < 0 ? Nothing() : SetField("defeat", value);
}

// Deletes only the stored entry. The members, id included, keep their values, and the busy flag is
// neither waited for nor set.
Engine::Task<> RankingData::Remove() {
  Ranking* service = Service();
  if (!service || id.empty()) {
    co_return;
  }
  Engine::Task<> remove = service->Child(id).RemoveValue();
  co_await std::move(remove);
}
