// Reading a ranking record from outside input (the database, the local
// copy). Kept apart from the senders so that the fuzz target can build it.
#include <charconv>
#include <limits>

#include "online/ranking_data.h"

namespace {

// A whole number the member can hold: a JSON integer, or a text of decimal
// digits; nothing otherwise.
template <class T>
std::optional<T> DecimalInteger(const Engine::Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<uint64_t>();
      return u <= static_cast<uint64_t>(std::numeric_limits<T>::max()) ? std::optional<T>(T(u))
                                                                       : std::nullopt;
    }
    const auto i = value.get<int64_t>();
    if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) {
      return std::nullopt;
    }
    return static_cast<T>(i);
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    T result{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
      return result;
    }
  }
  return std::nullopt;
}

// The first `max_chars` characters of UTF-8 text.
std::string CutChars(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max_chars) {
      return text.substr(0, i);
    }
  }
  return text;
}

}  // namespace

std::optional<RankingData> RankingData::Read(const Engine::Json& value, bool extended,
                                             std::string* error) {
  auto refuse = [error](const std::string& reason) -> std::optional<RankingData> {
    if (error) {
      *error = reason;
    }
    return std::nullopt;
  };
  if (!value.is_object()) {
    return refuse("not an object");
  }
  RankingData data;
  auto text = [&](const char* key, std::string& out) {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) {
      return true;
    }
    if (!it->is_string()) {
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  auto number = [&](const char* key, int32_t& out) {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) {
      return true;
    }
    const auto parsed = DecimalInteger<int32_t>(*it);
    if (parsed) {
      out = *parsed;
    }
    return parsed.has_value();
  };

  if (!text("id", data.id) || data.id.size() > kMaxIdBytes) {
    return refuse("\"id\" is not an id");
  }
  if (!text("name", data.name)) {
    return refuse("\"name\" is not text");
  }
  data.name = CutChars(data.name, kMaxNameChars);
  for (auto [key, member] :
       {std::pair{"score", &data.score}, std::pair{"player_id", &data.player_id},
        std::pair{"mission_id", &data.mission_id}, std::pair{"achieve", &data.achieve}}) {
    if (!number(key, *member)) {
      return refuse(std::string("\"") + key + "\" is not a decimal integer");
    }
  }
  if (auto it = value.find("date"); it != value.end()) {
    data.date = DecimalInteger<int64_t>(*it).value_or(0);
  }
  if (!extended) {
    return data;
  }
  for (auto [key, member] :
       {std::pair{"cost_lv", &data.cost_lv}, std::pair{"vulcan_lv", &data.vulcan_lv},
        std::pair{"homing_lv", &data.homing_lv}, std::pair{"shield_lv", &data.shield_lv},
        std::pair{"good", &data.good}, std::pair{"defeat", &data.defeat}}) {
    if (!number(key, *member)) {
      return refuse(std::string("\"") + key + "\" is not a decimal integer");
    }
  }
  if (!text("trace", data.trace)) {
    return refuse("\"trace\" is not text");
  }
  if (data.trace.size() > kMaxTraceBytes) {
    data.trace.clear();  // listed, but never flown as an ally
  } else if (auto it = value.find("trace_time"); data.trace.empty() && it != value.end()) {
    // Anything but a plausible length leaves the record without a flight.
    constexpr double kLongest = 1e6;  // seconds; far past what the recorder can hold
    if (it->is_number() && it->get<double>() >= 0 && it->get<double>() <= kLongest) {
      data.trace_time = it->get<float>();
    }
  }
  return data;
}
