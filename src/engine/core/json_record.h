#pragma once

// JSON for plain records, members written in declaration order.
//   struct Level { bool is_enable = false; int score = 0; };
//   WT_JSON_RECORD(Level, is_enable, score)
// Reading keeps the default of a member that is absent; a member of the
// wrong type throws nlohmann::json::exception, which callers catch.

#include <nlohmann/json.hpp>

#define WT_JSON_TO_MEMBER(m) j[#m] = t.m;
#define WT_JSON_FROM_MEMBER(m)               \
  if (auto it = j.find(#m); it != j.end()) { \
    it->get_to(t.m);                         \
  }

#define WT_JSON_RECORD(Type, ...)                                               \
  template <class BasicJson>                                                    \
  void to_json(BasicJson& j, const Type& t) {                                   \
    j = BasicJson::object();                                                    \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(WT_JSON_TO_MEMBER, __VA_ARGS__))   \
  }                                                                             \
  template <class BasicJson>                                                    \
  void from_json(const BasicJson& j, Type& t) {                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(WT_JSON_FROM_MEMBER, __VA_ARGS__)) \
  }

#include <optional>
#include <string>
#include <string_view>

namespace Engine {

using Json = nlohmann::ordered_json;

// The JSON object in `text`; nothing, with the reason in `error`, when the
// text is not JSON or not an object.
std::optional<nlohmann::json> ParseJsonObject(std::string_view text, std::string& error);

// Compact text of a record in declaration order.
template <class T>
std::string ToJsonText(const T& record) {
  return Json(record).dump();
}

}  // namespace Engine
