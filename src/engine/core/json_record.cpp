#include "engine/core/json_record.h"

namespace Engine {

std::optional<nlohmann::json> ParseJsonObject(std::string_view text, std::string& error) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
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
