// Reading and checking configuration values: everything here works on
// outside text and is exercised by the configuration fuzz target.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/json_record.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"

namespace App::DebugUI {
namespace {

// The whole text must be one finite number: "12abc" stops before the end, "1e999" is out of range,
// and "inf", which from_chars accepts, fails the isfinite test. Leading spaces and a plus sign are
// refused too, and the locale plays no part.
std::optional<double> ParseNumber(std::string_view s) {
  double value = 0;
  const auto* end = s.data() + s.size();
  const auto result = std::from_chars(s.data(), end, value);
  if (s.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

constexpr double kIntMax = std::numeric_limits<int32_t>::max();
constexpr double kDay = 24 * 60 * 60;

// Every key the game reads, with the value it ships with. Numbers carry the
// range they are accepted in.
const std::array<ConfigKey, 13> kKeys = {{
    {"RankingMax", int64_t{100}, 1, 1000},
    {"AllyRankingMax", int64_t{30}, 0, 1000},
    {"ads_time_player", int64_t{300}, 0, kDay},
    {"damage_rate", 1.0, 0, 1000},
    {"mission_time_add", int64_t{0}, -3600, 3600},
    {"InterstitialFreq", int64_t{180}, 0, kDay},
    {"UnitAdapter", true},
    {"PlacementAdapter", true},
    {"ads_time_lvup", int64_t{300}, 0, kDay},
    {"ads_time_briefing", int64_t{0}, 0, kDay},
    {"OpsInfo_Jp", std::string()},
    {"OpsInfo_Us", std::string()},
    {"OpsInfo_AppVer", int64_t{0}, 0, kIntMax},
}};

bool IsNumberKind(const ConfigValue& value) {
  return std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value);
}

// Quoting as JSON escapes line breaks and quotes, so outside text stays on one line of a message.
// A 50-byte string shows its first 40 bytes, then the dots after the closing quote.
std::string Describe(const ConfigValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    // The cut may split a character: replace what is left of it rather than throw.
    return nlohmann::json(s->substr(0, 40))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           (s->size() > 40 ? "..." : "");
  }
  return ConfigText(value);
}

std::string Range(const ConfigKey& spec) {
  return "[" + Text::Manager::ToArg(spec.min) + ", " + Text::Manager::ToArg(spec.max) + "]";
}

// Why `value` is not acceptable for `spec`; empty when it is.
std::string Problem(const ConfigKey& spec, const ConfigValue& value) {
  const std::string given = "\"" + std::string(spec.key) + "\" = " + Describe(value);
  if (IsNumberKind(spec.shipped)) {
    // ConfigNumber would turn true into 1, which lies within 1 to 1000 for RankingMax, so bools
    // are ruled out first. Text such as "50" passes, and stays text in the map.
    const std::optional<double> number =
        std::holds_alternative<bool>(value) ? std::nullopt : ConfigNumber(value);
    if (!number) {
      return given + " is not a number";
    }
    if (*number < spec.min || *number > spec.max) {
      return given + " is outside " + Range(spec);
    }
    return {};
  }
  if (std::holds_alternative<bool>(spec.shipped)) {
    // Looser than the number case: 0, 2.5, "TRUE" and "1" all count as bools here.
    return ConfigBool(value) ? std::string() : given + " is not a bool";
  }
  // Text keys get no conversion: the number 5 is refused although ConfigText could print it.
  return std::holds_alternative<std::string>(value) ? std::string() : given + " is not a string";
}

}  // namespace

std::string ConfigText(const ConfigValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    return *s;
  }
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b ? "true" : "false";
  }
  if (const auto* i = std::get_if<int64_t>(&value)) {
    return std::to_string(*i);
  }
  return Text::Manager::ToArg(std::get<double>(value));
}

// Gives nothing only for text that ParseNumber refuses. An int64_t beyond 2^53 may be rounded, as
// a double cannot hold each one.
std::optional<double> ConfigNumber(const ConfigValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b ? 1.0 : 0.0;
  }
  if (const auto* i = std::get_if<int64_t>(&value)) {
    return static_cast<double>(*i);
  }
  if (const auto* d = std::get_if<double>(&value)) {
    return *d;
  }
  return ParseNumber(std::get<std::string>(value));
}

std::optional<bool> ConfigBool(const ConfigValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    std::string lower(*s);
    // std::tolower is undefined for most negative values, and bytes above 127 can be negative in a
    // plain char, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") {
      return true;
    }
    if (lower == "false") {
      return false;
    }
    // Other text counts by its number: "0.0" is false, "2" is true, "yes" gives nothing.
    if (const auto number = ParseNumber(*s)) {
      return *number != 0.0;
    }
    return std::nullopt;
  }
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b;
  }
  if (IsNumberKind(value)) {
    return *ConfigNumber(value) != 0.0;
  }
  return std::nullopt;
}

std::span<const ConfigKey> ShippedConfigKeys() {
  return kKeys;
}

const ConfigKey* FindShippedConfigKey(std::string_view key) {
  for (const ConfigKey& spec : kKeys) {
    if (spec.key == key) {
      return &spec;
    }
  }
  return nullptr;
}

// Filters `values` in place and returns one message for each entry removed. Keys that are not in
// the shipped table are kept unchecked.
std::vector<std::string> RejectInvalidConfigValues(ConfigValues& values) {
  std::vector<std::string> rejected;
  for (auto it = values.begin(); it != values.end();) {
    std::string problem;
    if (const ConfigKey* spec = FindShippedConfigKey(it->first)) {
      problem = Problem(*spec, it->second);
    }
    if (problem.empty()) {
      ++it;
    } else {
      rejected.push_back(std::move(problem));
      // erase invalidates the iterator and returns the next one, so only the other branch steps
      // forward itself.
      it = values.erase(it);
    }
  }
  return rejected;
}

std::optional<ConfigValues> RemoteConfigJsonSource::Parse(std::string_view json, std::string& error,
                                                          std::vector<std::string>* skipped) {
  if (json.size() > kMaxBytes) {
    error = "larger than " + std::to_string(kMaxBytes) + " bytes";
    return std::nullopt;
  }
  // One flat object: nothing nested inside its members is kept, so no
  // input costs more than its own size.
  const std::optional<nlohmann::json> parsed = Engine::ParseJsonObject(json, error, true);
  if (!parsed) {
    return std::nullopt;
  }
  const nlohmann::json& root = *parsed;
  ConfigValues values;
  for (const auto& [key, v] : root.items()) {
    if (v.is_boolean()) {
      values[key] = v.get<bool>();
    } else if (v.is_number_integer() && !v.is_number_unsigned()) {
      // The library counts unsigned numbers as integers too, and its parser stores 100 as unsigned
      // but -5 as signed, so only numbers written with a minus sign arrive here.
      values[key] = v.get<int64_t>();
    } else if (v.is_number_unsigned()) {
      const auto u = v.get<uint64_t>();
      // A plain cast would turn 9223372036854775808 negative; above the int64_t maximum the value
      // becomes a double instead, perhaps rounded.
      values[key] = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                        ? ConfigValue(static_cast<int64_t>(u))
                        : ConfigValue(static_cast<double>(u));
    } else if (v.is_number_float()) {
      values[key] = v.get<double>();
    } else if (v.is_string()) {
      values[key] = v.get<std::string>();
    } else if (skipped) {
      // Only null, arrays and objects get this far. They are left out without failing the parse.
      skipped->push_back(key);
    }
  }
  // Kinds and ranges have not been compared with the shipped keys yet; RejectInvalidConfigValues
  // does that as a separate step.
  return values;
}

}  // namespace App::DebugUI
