#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Server {

// What a plausible record and flight may hold, from the game's own tables.
struct RecordLimits {
  int ships = 0;      // player_id is below this
  int max_level = 0;  // status levels are at most this
  int missions = 0;   // mission_id is at most this
  // Every course's extent with its margin, over all courses: a record does
  // not say which course its flight was on.
  float x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0;
  float max_speed = 0;     // units per second between two samples
  float max_duration = 0;  // seconds from the first sample to the last
  float max_gap = 0;       // seconds between two samples
};

// Reads the ship, status and course tables under `assets`; nothing, with
// the reason in `error`, when they cannot be read.
std::optional<RecordLimits> LoadRecordLimits(const std::filesystem::path& assets,
                                             std::string& error);

// Checks what a client sends as a ranking record. Every refusal throws
// RequestError (422) naming the field.
class RecordRules {
 public:
  static constexpr size_t kMaxNameChars = 16;
  static constexpr size_t kMaxTraceBytes = 64 * 1024;

  explicit RecordRules(RecordLimits limits) : mLimits(limits) {}

  // The fourteen keys with their types and ranges, `id` equal to the path's.
  void CheckRecord(const nlohmann::ordered_json& record, const std::string& id) const;
  // The trace text: size, strict decoding and a flight the game could fly.
  void CheckTrace(const std::string& text) const;

  // The record's keys in their order, then any others (which CheckRecord refuses).
  static nlohmann::ordered_json InOrder(const nlohmann::ordered_json& record);
  // The record as a listing without traces gives it: every key but "trace", then
  // "trace_time", the flight's length in seconds, when the trace holds a sample.
  static nlohmann::ordered_json Brief(const nlohmann::ordered_json& record);

  // The record's keys in their order.
  static const char* const kKeys[14];

 private:
  RecordLimits mLimits;
};

// A ranking tree's name: "ranking" or "ranking_debug", then a decimal area.
bool IsTreeName(const std::string& name);
// A record id: 1..128 letters, digits, '-' or '_'.
bool IsRecordId(const std::string& id);

}  // namespace Server
