/*
 * Loads the shipped ranking records from an asset and writes them into a database tree that has no
 * children. Load checks every id before handing out the list, so ImportIfEmpty can read each id as
 * a string without testing it again.
 */
#include "online/house_pilots.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/log.h"

namespace HousePilots {

namespace {

// Ids become one key of the database path: letters, digits, '-' and '_' only.
bool IsSafeId(const Engine::Json& id) {
  if (!id.is_string()) {
    return false;
  }
  const std::string& text = id.get_ref<const std::string&>();
  // all_of holds for an empty string, hence the separate test. The cast is needed because isalnum
  // is undefined for negative char values.
  return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

}  // namespace

std::vector<Engine::Json> Load() {
  const std::optional<std::string> text = Engine::AssetStore::Instance().LoadText(kAddress);
  if (!text) {
    Engine::Log::Warning(std::string("house pilots: no asset ") + kAddress);
    return {};
  }
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // test catches.
  const Engine::Json j = Engine::Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    Engine::Log::Error(std::string(kAddress) + ": not a JSON array");
    return {};
  }
  std::vector<Engine::Json> records;
  for (const Engine::Json& record : j) {
    if (!record.is_object() || !record.contains("id") || !IsSafeId(record["id"])) {
      Engine::Log::Error(std::string(kAddress) + ": a record without a usable id");
      // One bad record rejects the whole list, so callers never get a partial one.
      return {};
    }
    records.push_back(record);
  }
  return records;
}

Engine::Task<int> ImportIfEmpty(Engine::Db::Reference tree, std::vector<Engine::Json> records) {
  const Engine::Db::Snapshot current = co_await tree.GetValue();
  if (current.HasChildren()) {
    co_return 0;
  }
  int written = 0;
  for (Engine::Json& record : records) {
    // Copied out, because the record itself is moved into the write below.
    const std::string id = record["id"].get<std::string>();
    co_await tree.Child(id).SetValue(std::move(record));
    ++written;
  }
  APP_TRACE("house pilots imported: " + std::to_string(written) + " into " + tree.PathText());
  co_return written;
}

}  // namespace HousePilots
