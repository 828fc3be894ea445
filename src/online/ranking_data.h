#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/json_record.h"
#include "engine/core/task.h"

namespace Engine::Db {
class Snapshot;
}

// One player's ranking record in one area's tree (reached as Ranking::Data).
// Members are stored as JSON in this order. Numbers that are negative and
// strings that are empty mean "keep the current value" in every setter.
struct RankingData {
  // Longest texts accepted from the database; longer names are cut, longer
  // ids and traces are refused.
  static constexpr size_t kMaxNameChars = 16;
  static constexpr size_t kMaxIdBytes = 128;
  static constexpr size_t kMaxTraceBytes = 1u << 20;  // the trace decoder refuses longer texts

  std::string id;
  std::string name;
  int32_t score = 0;
  int32_t player_id = 0;
  int32_t mission_id = 0;
  int32_t achieve = 0;
  int64_t date = 0;  // local clock, milliseconds since 0001-01-01 00:00
  int32_t cost_lv = 0;
  int32_t vulcan_lv = 0;
  int32_t homing_lv = 0;
  int32_t shield_lv = 0;
  int32_t defeat = 0;
  int32_t good = 0;
  std::string trace;  // Base64 trace text; empty = none
  // A listing without traces gives a flight's length instead (seconds, "trace_time"); the
  // trace itself is read when the record is flown (Ranking::LoadTraces). Not stored.
  std::optional<float> trace_time;

  // The record has a flight: its trace text, or a listing said it has one.
  bool HasTrace() const { return !trace.empty() || trace_time.has_value(); }
  // The flight is known to exist but its text is not here yet.
  bool IsTraceLeftOut() const { return trace.empty() && trace_time.has_value(); }

  static RankingData CreateBase();
  static RankingData Create();
  static std::string GenerateRandomName();
  // The current local time in the record's date unit.
  static int64_t Now();

  Engine::Json ToJson() const;
  std::string ToJsonText() const { return ToJson().dump(); }

  // Reads a record from outside input (the local copy, a fetched child).
  // Absent members keep their defaults; a member of the wrong kind (a number
  // that is not a decimal integer, a string that is not text, an id too
  // long) refuses the record with the reason in `error`. Names are cut to
  // kMaxNameChars characters and an oversized trace is dropped; "date" that
  // does not parse reads as 0. `extended` also reads the levels, good,
  // defeat and trace, or without a trace a finite "trace_time" of 0 or more.
  static std::optional<RankingData> Read(const Engine::Json& value, bool extended,
                                         std::string* error = nullptr);

  // Sends (see the ranking service for the busy flag and the active tree).
  Engine::Task<> SetData(std::string name, int score, int player_id, int mission_id, int achieve,
                         bool is_send_all);
  Engine::Task<> SetDataExt(std::string trace, int cost_lv, int vulcan_lv, int homing_lv,
                            int shield_lv, int good, int defeat, bool is_send_all,
                            bool is_not_send_yet);
  Engine::Task<> SetAllTask();
  Engine::Task<> SetNameTask(std::string name);
  Engine::Task<> SetScoreTask(int score);
  Engine::Task<> SetPlayerIdTask(int player_id);
  Engine::Task<> SetMissionIdTask(int mission_id);
  Engine::Task<> SetAchieveTask(int achieve);
  Engine::Task<> SetDateTask(int64_t date);
  Engine::Task<> SetTraceTask(std::string trace);
  Engine::Task<> SetCostLvTask(int lv);
  Engine::Task<> SetVulcanLvTask(int lv);
  Engine::Task<> SetHomingLvTask(int lv);
  Engine::Task<> SetShieldLvTask(int lv);
  Engine::Task<> SetGoodTask(int good);
  Engine::Task<> SetDefeatTask(int defeat);
  // Deletes the record from the active tree.
  Engine::Task<> Remove();

 private:
  Engine::Task<> SetField(const char* key, Engine::Json value);
  // Steps shared by SetData and SetDataExt: busy flag, date, first id,
  // whole record or fields.
  Engine::Task<> Send(bool update_date, bool is_send_all, bool ext, std::string name, int score,
                      int player_id, int mission_id, int achieve, std::string trace, int cost_lv,
                      int vulcan_lv, int homing_lv, int shield_lv, int good, int defeat);
};
