/*
 * Parses text without exceptions: bad input comes back as a discarded value, which becomes an
 * error message here.
 */
#include "engine/core/json_record.h"

namespace Engine {

std::optional<nlohmann::json> ParseJsonObject(std::string_view text, std::string& error,
                                              bool flat) {
  // Flat mode keeps depths 0 and 1, so the 1 in {"a":{"b":1}} is dropped during parsing.
  const auto members_only = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    return depth <= 1;
  };
  nlohmann::json root = flat ? nlohmann::json::parse(text, members_only, false)
                             : nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  if (!root.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  return root;
}

}  // namespace Engine
