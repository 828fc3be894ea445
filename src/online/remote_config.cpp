/*
 * Loads tuning values from an ordered list of sources, merges them into one map and answers typed
 * lookups from it. Start or Reload begins a load, which fetches each source in turn, drops invalid
 * values, fills gaps with shipped values and then replaces the map in one step. The first
 * completed load also opens the lookups and hands "#" texts to the text tables. Until then lookups
 * give type defaults, and during a reload they keep answering from the previous map.
 */
#include "online/remote_config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"
#include "resources/loader.h"
#include "resources/text_manager.h"

namespace App::DebugUI {
namespace {

// Truncates toward zero and clamps first, because converting an out-of-range double to int is
// undefined. So 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647, and NaN or infinity gives 0.
int ToInt(double v) {
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), lo, hi)) : 0;
}

// Visiting keeps the stored kind, so a bool is written as true or false and not as a number or
// text.
nlohmann::json ToJsonValue(const ConfigValue& value) {
  return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

Text::Manager* HubText() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->Text() : nullptr;
}

const RemoteConfig* HubConfig() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->RemoteConfig() : nullptr;
}

// "Japanese,English[,ignored...]"; fewer than two parts adds nothing.
std::optional<std::pair<std::string, std::string>> SplitText(const std::string& value) {
  const size_t first = value.find(',');
  if (first == std::string::npos) {
    return std::nullopt;
  }
  // Looks for a second comma to end the English part. In "a,b,c" the commas are at 1 and 3, so the
  // parts are "a" and substr(2, 1), "b". "a," yields an empty English text.
  const size_t second = value.find(',', first + 1);
  return std::pair{value.substr(0, first),
                   value.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                       : second - first - 1)};
}

}  // namespace

// ---- RemoteConfigJsonSource -------------------------------------------------

std::shared_ptr<RemoteConfigJsonSource> RemoteConfigJsonSource::FromAsset(std::string address) {
  // The constructor is private, so make_shared cannot reach it. The name is built from the address
  // before the address is moved away.
  std::shared_ptr<RemoteConfigJsonSource> source(
      new RemoteConfigJsonSource("asset \"" + address + "\"", Origin::Default));
  source->mAddress = std::move(address);
  return source;
}

std::shared_ptr<RemoteConfigJsonSource> RemoteConfigJsonSource::FromFile(
    std::filesystem::path path) {
  std::shared_ptr<RemoteConfigJsonSource> source(
      new RemoteConfigJsonSource("file \"" + path.string() + "\"", Origin::Remote));
  source->mPath = std::move(path);
  return source;
}

Engine::Task<std::optional<ConfigValues>> RemoteConfigJsonSource::Fetch() {
  co_return Read();
}

// A non-empty mAddress selects the asset store, otherwise mPath is read. An absent file returns
// nothing without a log entry; the other failures are logged.
std::optional<ConfigValues> RemoteConfigJsonSource::Read() const {
  std::string text;
  if (!mAddress.empty()) {
    auto asset = Loader::Manager::Load<Engine::TextAsset>(mAddress);
    if (!asset) {
      Engine::Log::Error("remote configuration: " + mName + " could not be read");
      return std::nullopt;
    }
    text = asset->text;
  } else {
    // The error_code overloads keep file system errors from throwing out of the load.
    std::error_code ec;
    if (mPath.empty() || !std::filesystem::exists(mPath, ec)) {
      return std::nullopt;
    }
    // Rules out directories, pipes and devices before the file is opened, as reading those could
    // fail or block.
    if (!std::filesystem::is_regular_file(mPath, ec)) {
      Engine::Log::Error("remote configuration: " + mName + " is not a regular file; ignored");
      return std::nullopt;
    }
    // Checked before reading, so an oversized file never fills memory. Exactly 65536 bytes still
    // pass. If the size cannot be read, file_size returns the largest value of its type and the
    // file is refused here too.
    if (std::filesystem::file_size(mPath, ec) > kMaxBytes) {
      Engine::Log::Error("remote configuration: " + mName + " is larger than " +
                         std::to_string(kMaxBytes) + " bytes; ignored");
      return std::nullopt;
    }
    std::ifstream in(mPath, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Catches a file that could not be opened. An empty file gets past this test, because
    // inserting nothing sets the fail state on the buffer and not on the input, and its empty text
    // goes to Parse.
    if (!in) {
      Engine::Log::Error("remote configuration: " + mName + " could not be read");
      return std::nullopt;
    }
    text = buffer.str();
  }

  std::string error;
  std::vector<std::string> skipped;
  auto values = Parse(text, error, &skipped);
  if (!values) {
    Engine::Log::Error("remote configuration: " + mName + " is malformed (" + error + "); ignored");
    return std::nullopt;
  }
  // A key of an unsupported kind costs only itself; the rest of the source is still used.
  for (const auto& key : skipped) {
    Engine::Log::Error("remote configuration: " + mName + ": \"" + key +
                       "\" is not a bool, number or string; skipped");
  }
  return values;
}

// ---- RemoteConfig -------------------------------------------------------------

RemoteConfig::RemoteConfig(std::vector<std::shared_ptr<RemoteConfigSource>> sources)
    : mSources(std::move(sources)) {}

// The static getters look up the hub's instance on each call, so they may be used before it exists
// and then give the type's default.
int RemoteConfig::GetInt(std::string_view key) {
  const auto* config = HubConfig();
  return config ? config->Int(key) : 0;
}

bool RemoteConfig::GetBool(std::string_view key) {
  const auto* config = HubConfig();
  return config ? config->Bool(key) : false;
}

float RemoteConfig::GetFloat(std::string_view key) {
  const auto* config = HubConfig();
  return config ? config->Float(key) : 0.0f;
}

std::string RemoteConfig::GetString(std::string_view key) {
  const auto* config = HubConfig();
  return config ? config->String(key) : std::string();
}

// Goes through double for every kind of value, then truncates: a stored 2.7 reads as 2. A missing
// key and a value that is not numeric both give 0; Has tells the first case apart.
int RemoteConfig::Int(std::string_view key) const {
  const auto* value = Find(key);
  const auto number = value ? ConfigNumber(*value) : std::nullopt;
  return number ? ToInt(*number) : 0;
}

bool RemoteConfig::Bool(std::string_view key) const {
  const auto* value = Find(key);
  return value && ConfigBool(*value).value_or(false);
}

float RemoteConfig::Float(std::string_view key) const {
  const auto* value = Find(key);
  const auto number = value ? ConfigNumber(*value) : std::nullopt;
  return number ? static_cast<float>(*number) : 0.0f;
}

std::string RemoteConfig::String(std::string_view key) const {
  const auto* value = Find(key);
  return value ? ConfigText(*value) : std::string();
}

bool RemoteConfig::Has(std::string_view key) const {
  return Find(key) != nullptr;
}

// Reads the map directly, without the readiness test of the lookups, so before the first load it
// gives an empty object.
std::string RemoteConfig::ToJson() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : mValues) {
    out[key] = ToJsonValue(value);
  }
  return out.dump();
}

bool RemoteConfig::Reload() {
  if (!IsEnable || mIsLoading) {
    return false;
  }
  // Set here and not inside Load, so a second call before the routine gets going is already
  // refused and two loads cannot overlap.
  mIsLoading = true;
  StartRoutine(Load());
  return true;
}

void RemoteConfig::Start() {
  // A load already begun by Reload is left to finish and serves as the first one.
  if (!IsEnable || mIsLoading) {
    return;
  }
  mIsLoading = true;
  StartRoutine(Load());
}

Engine::Task<> RemoteConfig::Load() {
  // Completes in a later frame even when every source answers at once, so
  // callers always see the load running first.
  co_await Engine::NextFrame();
  // Collected apart from mValues because the fetches below may suspend, and lookups must not see a
  // half-merged map.
  ConfigValues merged;
  auto origin = RemoteConfigSource::Origin::Default;
  for (const auto& source : mSources) {
    std::optional<ConfigValues> values;
    try {
      values = co_await source->Fetch();
    } catch (const Engine::TaskCanceled&) {
      throw;
    } catch (const std::exception& e) {
      Engine::Log::Error("remote configuration: " + source->Name() + " failed: " + e.what());
    }
    if (!values) {
      continue;
    }
    // Invalid values go before the merge, so they cannot hide a good one from an earlier source:
    // if the first source sets 5 and the second an out-of-range value, 5 stays.
    for (const auto& problem : RejectInvalidConfigValues(*values)) {
      Engine::Log::Error("remote configuration: " + source->Name() + ": " + problem + "; ignored");
    }
    for (auto& [key, value] : *values) {
      merged.insert_or_assign(key, std::move(value));
    }
    // Keeps the freshest origin among the sources that answered, relying on the order Default 0,
    // Cached 1, Remote 2. A source counts even if all its values were rejected.
    origin = std::max(origin, source->GetOrigin());
  }
  // Guarantees that every key in the shipped list has a value once a load completes.
  for (const ConfigKey& spec : ShippedConfigKeys()) {
    if (!merged.contains(spec.key)) {
      Engine::Log::Warning("remote configuration: no valid \"" + std::string(spec.key) +
                           "\" from any source; using the shipped value " +
                           ToJsonValue(spec.shipped).dump());
      merged.emplace(std::string(spec.key), spec.shipped);
    }
  }
  // The map must be in place before ApplyRemoteSettings, which reads it and opens the lookups.
  // Pointers returned by Find into the old map end here.
  mValues = std::move(merged);
  mIsLoading = false;
  ++mLoadCount;
  ApplyRemoteSettings(origin);
}

void RemoteConfig::ApplyRemoteSettings(RemoteConfigSource::Origin origin) {
  // Later loads stop here, so texts and traces are handled once, while the new values are already
  // in use.
  if (mIsReady) {
    return;
  }
  mIsReady = true;

  APP_TRACE("RemoteConfig got it!");
  switch (origin) {
    case RemoteConfigSource::Origin::Default:
      APP_TRACE("Default values will be returned");
      break;
    case RemoteConfigSource::Origin::Cached:
      APP_TRACE("Cached values loaded");
      break;
    case RemoteConfigSource::Origin::Remote:
      APP_TRACE("Remote Values changed");
      break;
  }
  APP_TRACE("Values: " + ToJson());

  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [key, value] : mValues) {
    const auto* s = std::get_if<std::string>(&value);
    // The "#" is only a marker and is stripped: "#title" becomes the text key "title". Values that
    // are not strings are passed over.
    if (!key.empty() && key.front() == '#' && s) {
      texts.emplace_back(key.substr(1), *s);
    }
  }
  if (!texts.empty()) {
    // The texts are copies, since a reload may replace mValues while the routine still waits for
    // the tables.
    StartRoutine(ApplyTexts(std::move(texts)));
  }
}

Engine::Task<> RemoteConfig::ApplyTexts(std::vector<std::pair<std::string, std::string>> entries) {
  // Also stops waiting when there is no text manager, which would otherwise never report itself
  // loaded. The manager is looked up again afterwards because it may have changed during the wait.
  co_await Engine::WaitUntil([] {
    const auto* text = HubText();
    return !text || text->IsLoaded();
  });
  auto* text = HubText();
  if (!text) {
    Engine::Log::Warning("remote configuration: no text tables for its texts");
    co_return;
  }
  for (const auto& [key, value] : entries) {
    if (auto parts = SplitText(value)) {
      text->AddDirect(key, parts->first, parts->second);
    }
  }
}

// The one gate for lookups: null both before the first load completes and for an unknown key. The
// pointer is good only until the next load replaces the map, so callers convert or copy the value
// at once.
const ConfigValue* RemoteConfig::Find(std::string_view key) const {
  if (!mIsReady) {
    return nullptr;
  }
  const auto it = mValues.find(key);
  return it == mValues.end() ? nullptr : &it->second;
}

}  // namespace App::DebugUI
