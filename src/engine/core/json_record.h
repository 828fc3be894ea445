#pragma once

// JSON for plain records, members written in declaration order.
//   struct Level { bool is_enable = false; int score = 0; };
//   WT_JSON_RECORD(Level, is_enable, score)
// Reading keeps the default of a member that is absent; a member of the
// wrong type throws (nlohmann::json::exception, or std::out_of_range for a
// number an integer member cannot hold), which callers catch.

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Engine::detail {

// Refuses a floating-point value outside the range of the integer it is read
// into (the conversion would be undefined), also inside arrays of integers.
template <class T, class BasicJson>
void CheckJsonNumber(const BasicJson& value, const T*) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (value.is_number_float()) {
      const double d = value.template get<double>();
      if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
          d > static_cast<double>(std::numeric_limits<T>::max())) {
        throw std::out_of_range("number out of range for an integer member");
      }
    }
  }
}

template <class T, class BasicJson>
void CheckJsonNumber(const BasicJson& value, const std::vector<T>*) {
  if (value.is_array()) {
    for (const auto& element : value) {
      CheckJsonNumber(element, static_cast<const T*>(nullptr));
    }
  }
}

template <class BasicJson, class T>
void ReadJsonMember(const BasicJson& value, T& out) {
  CheckJsonNumber(value, static_cast<const T*>(nullptr));
  value.get_to(out);
}

}  // namespace Engine::detail

#define WT_JSON_TO_MEMBER(m) j[#m] = t.m;
#define WT_JSON_FROM_MEMBER(m)                \
  if (auto it = j.find(#m); it != j.end()) {  \
    Engine::detail::ReadJsonMember(*it, t.m); \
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
// text is not JSON or not an object. With `flat`, whatever is nested inside
// the object's members is dropped while parsing (a member holding an array
// or object reads as an empty one), so the result never outgrows the
// members themselves.
std::optional<nlohmann::json> ParseJsonObject(std::string_view text, std::string& error,
                                              bool flat = false);

// Compact text of a record in declaration order.
template <class T>
std::string ToJsonText(const T& record) {
  return Json(record).dump();
}

}  // namespace Engine
