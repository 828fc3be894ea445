#pragma once

#include <optional>
#include <string_view>

#include "engine/core/json_record.h"

namespace Engine::Db {

// Reads a JSON object whose members are all plain: strings without escapes,
// integers, true, false or null. Gives the same value as the JSON parser for
// such text, and nothing for any other text (which the parser then decides).
// Stored records are such objects, and their long strings (traces) are read
// here without going through the parser's lexer.
std::optional<Json> ReadFlatObject(std::string_view text);

}  // namespace Engine::Db
