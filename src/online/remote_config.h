#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace App::DebugUI {

// One configuration value as a source delivered it.
using ConfigValue = std::variant<bool, int64_t, double, std::string>;
using ConfigValues = std::map<std::string, ConfigValue, std::less<>>;

// Text view of a value: strings as they are, bools as true/false, numbers
// in their shortest form.
std::string ConfigText(const ConfigValue& value);
// Numeric view of a value: numbers, bools as 1/0, numeric strings.
std::optional<double> ConfigNumber(const ConfigValue& value);
// Bool view of a value: bools, numbers (non-zero), "true"/"false" in any case.
std::optional<bool> ConfigBool(const ConfigValue& value);

// A key the game reads: the value it ships with (whose kind is the key's
// kind) and, for numbers, the range a source may set it to.
struct ConfigKey {
  std::string_view key;
  ConfigValue shipped;
  double min = 0;
  double max = 0;
};
std::span<const ConfigKey> ShippedConfigKeys();
const ConfigKey* FindShippedConfigKey(std::string_view key);

// Removes every value a source may not set for a key the game reads: one
// of the wrong kind or outside the key's range. Returns one description per
// removed value.
std::vector<std::string> RejectInvalidConfigValues(ConfigValues& values);

// Where configuration values come from. A load asks every source in order;
// later sources override earlier ones key by key.
class RemoteConfigSource {
 public:
  // How fresh the values are; reported in the load trace.
  enum class Origin : int32_t { Default = 0, Cached = 1, Remote = 2 };

  virtual ~RemoteConfigSource() = default;
  virtual std::string Name() const = 0;
  virtual Origin GetOrigin() const = 0;
  // The source's values, or nothing when it has none (absent, unreadable,
  // failed). Must complete in bounded time: a network source applies its own
  // time limit. Runs on the main thread.
  virtual Engine::Task<std::optional<ConfigValues>> Fetch() = 0;
};

// A flat JSON object of bools, numbers and strings, read from the asset
// store or from a file. Keys with other JSON types are left out.
class RemoteConfigJsonSource : public RemoteConfigSource {
 public:
  // The defaults shipped under assets/ (an address such as
  // "RemoteConfig/defaults"); missing or malformed is an error.
  static std::shared_ptr<RemoteConfigJsonSource> FromAsset(std::string address);
  // An optional file (the override in the data directory); absent is
  // normal, malformed is an error.
  static std::shared_ptr<RemoteConfigJsonSource> FromFile(std::filesystem::path path);

  std::string Name() const override { return mName; }
  Origin GetOrigin() const override { return mOrigin; }
  Engine::Task<std::optional<ConfigValues>> Fetch() override;

  // Larger configuration text is refused unread.
  static constexpr size_t kMaxBytes = 64 * 1024;

  // Parses a configuration object; fails with `error` set.
  static std::optional<ConfigValues> Parse(std::string_view json, std::string& error,
                                           std::vector<std::string>* skipped = nullptr);

 private:
  RemoteConfigJsonSource(std::string name, Origin origin)
      : mName(std::move(name)), mOrigin(origin) {}
  std::optional<ConfigValues> Read() const;

  std::string mName;
  Origin mOrigin;
  std::string mAddress;
  std::filesystem::path mPath;
};

// The tuning values that may change without a release. Loads once at
// start-up (from the next frame on) and answers typed lookups; every lookup
// gives its type's default (0, false, 0, "") until the first load has
// completed. A load checks each source's values (wrong kinds and values
// out of range are logged and left out) and gives every key the game reads
// that no source set validly its shipped default (logged). Keys beginning with "#" carry
// "Japanese,English" texts that the first completed load adds to the text
// tables.
class RemoteConfig : public Engine::Behaviour {
 public:
  explicit RemoteConfig(std::vector<std::shared_ptr<RemoteConfigSource>> sources = {});

  // Set in the scene data: when false the configuration never loads and
  // never becomes ready.
  bool IsEnable = true;

  bool IsReady() const { return mIsReady; }
  bool IsLoading() const { return mIsLoading; }
  int LoadCount() const { return mLoadCount; }

  // The hub's configuration (type defaults without one).
  static int GetInt(std::string_view key);
  static bool GetBool(std::string_view key);
  static float GetFloat(std::string_view key);
  static std::string GetString(std::string_view key);

  // Lookups on this instance. Numbers convert between int and float
  // (float to int truncates); numeric strings read as numbers; bools read
  // as 1/0 and numbers as bools when non-zero; "true"/"false" strings read
  // as bools; any value reads as a string.
  int Int(std::string_view key) const;
  bool Bool(std::string_view key) const;
  float Float(std::string_view key) const;
  std::string String(std::string_view key) const;
  bool Has(std::string_view key) const;
  // The current values as a JSON object (for traces and the debug screen).
  std::string ToJson() const;

  // Asks every source again; lookups return the new values once it has
  // completed. Texts are not applied again. False while a load runs or when
  // disabled.
  bool Reload();

 protected:
  void Start() override;

 private:
  Engine::Task<> Load();
  void ApplyRemoteSettings(RemoteConfigSource::Origin origin);
  // Waits for the text tables, so that table loading cannot replace them.
  static Engine::Task<> ApplyTexts(std::vector<std::pair<std::string, std::string>> entries);
  const ConfigValue* Find(std::string_view key) const;

  std::vector<std::shared_ptr<RemoteConfigSource>> mSources;
  ConfigValues mValues;
  bool mIsReady = false;
  bool mIsLoading = false;
  int mLoadCount = 0;
};

}  // namespace App::DebugUI
