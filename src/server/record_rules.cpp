/*
 * Decides whether a submitted ranking record is plausible, by limits worked out from the game's
 * JSON tables. LoadRecordLimits reads the tables into one set of limits, which a RecordRules
 * object then holds. CheckRecord tests the fields in turn and ends with CheckTrace, which decodes
 * the flight and follows it sample by sample; the first rule broken throws a RequestError with
 * status 422. InOrder and Brief only reshape a record and need no limits.
 */
#include "server/record_rules.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/request_error.h"
#include "ships/tracer.h"

namespace Server {
namespace {

using Json = nlohmann::ordered_json;

// Margins over the tables: the chord between two samples is never longer
// than the flown path, so a generous factor keeps every real flight.
constexpr float kSpeedFactor = 2.5f;
constexpr float kGapMargin = 0.5f;        // seconds past the recorder's period
// Added to the longest mission time: a longest mission of 180 seconds allows flights of up to 210.
constexpr float kDurationMargin = 30.0f;  // seconds past the longest mission
constexpr float kHeadingLimit = 3.1416f;
constexpr float kSameStepSlack = 5.0f;  // units two samples of one step may differ by

// "date" is the player's clock in milliseconds since 0001-01-01; a day of
// clock error ahead is allowed.
constexpr int64_t kUnixEpochInDateMs = 62135596800000;
constexpr int64_t kDateAheadMs = 24 * 3600 * 1000;

// Parses without exceptions, so a missing file and malformed JSON both come back as nothing and
// the caller decides whether that matters.
std::optional<Json> ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    return std::nullopt;
  }
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    return std::nullopt;
  }
  return j;
}

// Falls back when the key is absent or not a number, and also when `j` is not an object, since
// find() then returns end().
float Number(const Json& j, const char* key, float fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

// Characters of a name (parsed JSON strings are well-formed UTF-8); false
// through `valid` for control characters.
size_t Utf8Chars(const std::string& text, bool& valid) {
  size_t chars = 0;
  valid = true;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      valid = false;
    }
    // Continuation bytes have the form 10xxxxxx and are not counted. "é" is the bytes C3 A9: C3
    // counts, A9 does not, which makes one character.
    if ((c & 0xC0) != 0x80) {
      ++chars;
    }
  }
  return chars;
}

// Being [[noreturn]], it lets callers go straight on to use a value or iterator that the refusal
// has ruled out as bad.
[[noreturn]] void Refuse(const std::string& field, const std::string& message) {
  throw RequestError(422, field, message);
}

}  // namespace

// CheckRecord takes this as the full set of allowed keys and InOrder as their order, so a new
// field must be added here and to the array size in the header.
const char* const RecordRules::kKeys[14] = {
    "id",      "name",      "score",     "player_id", "mission_id", "achieve", "date",
    "cost_lv", "vulcan_lv", "homing_lv", "shield_lv", "defeat",     "good",    "trace"};

bool IsTreeName(const std::string& name) {
  std::string rest;
  // The longer prefix is tested first, because "ranking_debug1" also starts with "ranking" and
  // would leave "_debug1", which is not a number.
  if (name.rfind("ranking_debug", 0) == 0) {
    rest = name.substr(13);
  } else if (name.rfind("ranking", 0) == 0) {
    rest = name.substr(7);
  } else {
    return false;
  }
  // An empty rest passes, so plain "ranking" is a valid name. Nine digits at most keep the area
  // within a 32-bit integer.
  return rest.size() <= 9 && rest.find_first_not_of("0123456789") == std::string::npos;
}

bool IsRecordId(const std::string& id) {
  // The empty case needs its own test, since find_first_not_of reports no bad character in an
  // empty string.
  return !id.empty() && id.size() <= 128 &&
         id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
             std::string::npos;
}

// Builds the limits in three passes: ships and missions, then ship speeds, then course extents. A
// ship or course file that cannot be parsed is skipped; only a table that ends up empty makes the
// load fail.
std::optional<RecordLimits> LoadRecordLimits(const std::filesystem::path& assets,
                                             std::string& error) {
  RecordLimits limits;
  const auto players = ReadJson(assets / "PlayerData.json");
  const auto stages = ReadJson(assets / "StageData.json");
  if (!players || !players->contains("ships") || !stages || !stages->contains("missions")) {
    error = "cannot read PlayerData.json and StageData.json under " + assets.string();
    return std::nullopt;
  }
  for (const Json& ship : (*players)["ships"]) {
    ++limits.ships;
    for (const Json& level : ship.value("max_levels", Json::array())) {
      limits.max_level =
          std::max(limits.max_level, level.is_number_integer() ? level.get<int>() : 0);
    }
  }
  float longest = 0;
  for (const Json& mission : (*stages)["missions"]) {
    // Entries that are not objects are not counted, so they do not raise the highest mission_id
    // allowed.
    if (mission.is_object()) {
      ++limits.missions;
      longest = std::max(longest, Number(mission, "time", 0));
    }
  }
  limits.max_duration = longest + kDurationMargin;
  limits.max_gap = Game::Tracer::kInterval + kGapMargin;

  float fastest = 0;
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception. The completeness check at the end then catches the missing data.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(assets / "Ships", ec)) {
    if (const auto ship = ReadJson(entry.path())) {
      fastest = std::max(fastest, Number(*ship, "speed", 0));
      if (const auto core = ship->find("core_speed"); core != ship->end() && core->is_array()) {
        for (const Json& v : *core) {
          fastest = std::max(fastest, v.is_number() ? v.get<float>() : 0.0f);
        }
      }
    }
  }
  // A fastest ship of 40 units per second gives a limit of 100.
  limits.max_speed = fastest * kSpeedFactor;

  // Courses that derive from another ("base") share its extent.
  bool any_course = false;
  for (const auto& entry : std::filesystem::directory_iterator(assets / "Stages", ec)) {
    const auto course = ReadJson(entry.path());
    if (!course || !course->contains("terrain") || !(*course)["terrain"].is_object()) {
      continue;
    }
    const Json& terrain = (*course)["terrain"];
    // A course is centred on x = 0: a width of 200 with a margin of 20 spans -120 to 120.
    const float half = Number(terrain, "width", 0) / 2;
    const float margin = Number(terrain, "margin", 0);
    const float base = Number(terrain, "base", 0);
    const float top = base + Number(terrain, "height", 0) + Number(terrain, "ridge", 0);
    float z_far = 0;
    float chamber = 0;
    if (const auto tube = course->find("tube"); tube != course->end() && tube->is_object()) {
      chamber = Number(*tube, "chamber_radius", 0) + Number(*tube, "core_radius", 0);
      for (const Json& p : tube->value("points", Json::array())) {
        if (p.is_array() && p.size() == 3 && p[2].is_number()) {
          // The far end in z is the largest third coordinate among the tube's points; the chamber
          // and core radii and the margin are added to it below.
          z_far = std::max(z_far, p[2].get<float>());
        }
      }
    }
    const float x = half + margin;
    // The first usable course sets the limits instead of being merged with the initial zeros. With
    // base 50 and margin 10, y_min must become 40, while a minimum with 0 would leave 0. Later
    // courses only widen the box.
    const float first_x = any_course ? limits.x_min : -x;
    limits.x_min = std::min(first_x, -x);
    limits.x_max = std::max(any_course ? limits.x_max : x, x);
    limits.y_min = std::min(any_course ? limits.y_min : base - margin, base - margin);
    limits.y_max = std::max(any_course ? limits.y_max : top + margin, top + margin);
    limits.z_min = std::min(any_course ? limits.z_min : -margin, -margin);
    limits.z_max =
        std::max(any_course ? limits.z_max : z_far + chamber + margin, z_far + chamber + margin);
    any_course = true;
  }
  // Empty tables would give senseless limits: with no ships, player_id would have to lie between 0
  // and -1.
  if (limits.ships == 0 || limits.missions == 0 || fastest <= 0 || !any_course) {
    error = "the ship, mission and course tables under " + assets.string() + " are incomplete";
    return std::nullopt;
  }
  return limits;
}

Json RecordRules::InOrder(const Json& record) {
  Json ordered = Json::object();
  // An ordered_json keeps insertion order, so copying the keys in this sequence is what sorts
  // them.
  for (const char* key : kKeys) {
    if (record.contains(key)) {
      ordered[key] = record[key];
    }
  }
  for (const auto& [key, value] : record.items()) {
    if (!ordered.contains(key)) {
      ordered[key] = value;
    }
  }
  return ordered;
}

Json RecordRules::Brief(const Json& record) {
  Json brief = record;
  const auto trace = record.find("trace");
  if (trace == record.end()) {
    return brief;
  }
  // Erases from the copy only; the `trace` iterator points into `record` and stays valid below.
  brief.erase("trace");
  if (!trace->is_string()) {
    return brief;
  }
  try {
    const Game::Tracer::Samples samples =
        Game::Tracer::FromBytes(Game::Tracer::FromBase64(trace->get_ref<const std::string&>()));
    if (samples) {
      // Walks back to the last sample present, as entries may be empty. Its time is the flight's
      // length, because CheckTrace requires the first sample to be at time 0.
      for (auto it = samples->rbegin(); it != samples->rend(); ++it) {
        if (*it) {
          brief["trace_time"] = (*it)->time;
          break;
        }
      }
    }
  } catch (const Game::TraceFormatError&) {
    // Listed without a flight, as the game lists a trace it cannot read.
  }
  return brief;
}

// Checks stop at the first failure, so their order decides which field the client is told about.
void RecordRules::CheckRecord(const Json& record, const std::string& id) const {
  if (!record.is_object()) {
    Refuse("", "a record is a JSON object");
  }
  for (const auto& item : record.items()) {
    const std::string& key = item.key();
    if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; }) ==
        std::end(kKeys)) {
      Refuse(key, "unknown field");
    }
  }
  // Refuses floating-point numbers even when they are whole: 5.0 is not an integer here. `high`
  // must not be negative, as it is converted to unsigned below.
  const auto number = [&](const char* key, int64_t low, int64_t high) {
    const auto it = record.find(key);
    if (it == record.end()) {
      Refuse(key, "missing field");
    }
    if (!it->is_number_integer()) {
      Refuse(key, "must be an integer");
    }
    // The parser stores non-negative integers as unsigned. Comparing with `high` before converting
    // means 9223372036854775808 is refused as too large instead of turning negative.
    const bool in_range = it->is_number_unsigned()
                              ? it->get<uint64_t>() <= static_cast<uint64_t>(high) &&
                                    static_cast<int64_t>(it->get<uint64_t>()) >= low
                              : it->get<int64_t>() >= low && it->get<int64_t>() <= high;
    if (!in_range) {
      Refuse(key, "must be from " + std::to_string(low) + " to " + std::to_string(high));
    }
  };
  // Returns a reference into `record`, without a copy; the trace can be long.
  const auto text = [&](const char* key) -> const std::string& {
    const auto it = record.find(key);
    if (it == record.end()) {
      Refuse(key, "missing field");
    }
    if (!it->is_string()) {
      Refuse(key, "must be a string");
    }
    return it->get_ref<const std::string&>();
  };

  if (text("id") != id) {
    Refuse("id", "must equal the id in the path");
  }
  bool valid = true;
  const size_t chars = Utf8Chars(text("name"), valid);
  // The limit counts characters, not bytes, so 16 characters of three bytes each (48 bytes) pass.
  if (!valid || chars == 0 || chars > kMaxNameChars) {
    Refuse("name", "must be 1 to 16 characters of UTF-8 text");
  }
  constexpr int64_t kInt32Max = 2147483647;
  number("score", 0, kInt32Max);
  number("player_id", 0, mLimits.ships - 1);
  // Unlike player_id, the upper bound is included: with 20 missions, 20 is accepted and 21
  // refused.
  number("mission_id", 0, mLimits.missions);
  number("achieve", 0, 100);
  // Shifts the server's Unix time to the year-1 epoch and adds a day, so the upper bound moves
  // with the clock.
  number("date", 0,
         kUnixEpochInDateMs +
             std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             kDateAheadMs);
  for (const char* level : {"cost_lv", "vulcan_lv", "homing_lv", "shield_lv"}) {
    number(level, 0, mLimits.max_level);
  }
  number("defeat", 0, 1000000);
  number("good", 0, kInt32Max);
  CheckTrace(text("trace"));
}

// Works from cheap checks to costly ones: size, decoding, layout, then each sample against the
// limits and the sample before it.
void RecordRules::CheckTrace(const std::string& text) const {
  if (text.empty()) {
    return;  // no flight recorded
  }
  // Measured on the Base64 text, before any decoding work is spent on it.
  if (text.size() > kMaxTraceBytes) {
    Refuse("trace", "longer than 64 KiB");
  }
  std::vector<uint8_t> bytes;
  Game::Tracer::Samples samples;
  try {
    bytes = Game::Tracer::FromBase64(text);
    samples = Game::Tracer::FromBytes(bytes);
  } catch (const Game::TraceFormatError& e) {
    Refuse("trace", std::string("not a trace: ") + e.what());
  }
  // Strict: the recorder writes a present list of full samples and nothing after them.
  if (!samples || bytes.size() != 4 + samples->size() * Game::Tracer::kSampleBytes) {
    Refuse("trace", "not a list of full samples");
  }
  for (size_t k = 0; k < samples->size(); ++k) {
    // Sample k starts after the 4 leading bytes and k whole samples. This must pass for every
    // sample before the next loop, which dereferences each one without testing for an empty entry.
    if (bytes[4 + k * Game::Tracer::kSampleBytes] != 4) {
      Refuse("trace", "sample " + std::to_string(k) + " is not a full sample");
    }
  }
  const Game::TraceData* prev = nullptr;
  for (size_t k = 0; k < samples->size(); ++k) {
    const Game::TraceData& s = *(*samples)[k];
    const std::string at = "sample " + std::to_string(k) + ": ";
    // Comes before the range tests because every comparison with NaN is false, so a NaN position
    // would pass them.
    if (!std::isfinite(s.pos.x) || !std::isfinite(s.pos.y) || !std::isfinite(s.pos.z) ||
        !std::isfinite(s.time) || !std::isfinite(s.ry)) {
      Refuse("trace", at + "not a finite number");
    }
    if (s.pos.x < mLimits.x_min || s.pos.x > mLimits.x_max || s.pos.y < mLimits.y_min ||
        s.pos.y > mLimits.y_max || s.pos.z < mLimits.z_min || s.pos.z > mLimits.z_max) {
      Refuse("trace", at + "outside the course");
    }
    if (std::fabs(s.ry) > kHeadingLimit) {
      Refuse("trace", at + "heading out of range");
    }
    // The range first: a negative flag would overflow the bit test below.
    if (s.flag < 0 || s.flag > Game::TraceData::IntoTube || s.flag == Game::TraceData::Clear) {
      Refuse("trace", at + "unknown event");
    }
    // Clearing the lowest set bit leaves 0 only for a single bit: 4 & 3 is 0 and passes, 6 & 5 is
    // 4 and is refused.
    if (s.flag != 0 && (s.flag & (s.flag - 1)) != 0) {
      Refuse("trace", at + "more than one event");
    }
    if (!prev) {
      if (s.time != 0.0f) {
        Refuse("trace", "the first sample must be at time 0");
      }
    } else {
      const float dt = s.time - prev->time;
      // Equal times are allowed; kSameStepSlack then bounds how far apart the two samples may be.
      if (dt < 0) {
        Refuse("trace", at + "earlier than the sample before");
      }
      if (dt > mLimits.max_gap) {
        Refuse("trace", at + "too long after the sample before");
      }
      const float distance = (s.pos - prev->pos).Magnitude();
      // With max_speed 100 and half a second between samples, up to 55 units are accepted.
      if (distance > mLimits.max_speed * dt + kSameStepSlack) {
        Refuse("trace", at + "faster than any ship flies");
      }
    }
    // The first sample is at time 0, so a sample's time is also the flight's length so far.
    if (s.time > mLimits.max_duration) {
      Refuse("trace", "longer than any mission lasts");
    }
    prev = &s;
  }
}

}  // namespace Server
