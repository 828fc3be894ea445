#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/component.h"

namespace Engine {
class PrefStore;
}

namespace App::Save {

// The single gateway to persisted settings and progress: typed values over
// the preference store, defaults written on first read, change listeners,
// and at most one flush to disk per frame.
class Manager : public Engine::Behaviour {
 public:
  using Value = std::variant<std::string, int, bool, float>;
  using Listener = std::function<void(const Value&)>;

  explicit Manager(std::unique_ptr<Engine::PrefStore> store);
  ~Manager() override;

  void Set(const std::string& key, const std::string& value);
  void Set(const std::string& key, const char* value) { Set(key, std::string(value)); }
  void Set(const std::string& key, int value);
  void Set(const std::string& key, bool value);
  void Set(const std::string& key, float value);

  int GetInt(const std::string& key, int default_value);
  float GetFloat(const std::string& key, float default_value);
  bool GetBool(const std::string& key, bool default_value);
  std::string GetString(const std::string& key, const std::string& default_value);

  bool HasKey(const std::string& key) const;
  // An empty key deletes every key. Listeners are not told.
  void Delete(const std::string& key);

  // Returns an id for RemoveListener.
  int AddListener(const std::string& key, Listener on_changed);
  void RemoveListener(const std::string& key, int id);

  bool IsDirty() const { return mIsDirty; }
  // Writes pending changes now (also done on pause and shutdown). A failed
  // flush keeps them and is retried in a later frame, backing off from one
  // to thirty seconds; a detached store is retried the same way.
  void Flush();
  // What to tell the player while saving does not work (the store is
  // detached, or flushes keep failing); empty while it works.
  std::string Notice() const;
  int FailedFlushes() const { return mFailedFlushes; }
  Engine::PrefStore& Store() { return *mStore; }
  int FlushCount() const { return mFlushCount; }

 protected:
  void LateUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  void SetCommon(const std::string& key, const Value& value);

  std::unique_ptr<Engine::PrefStore> mStore;
  bool mIsDirty = false;
  int mFlushCount = 0;
  int mFailedFlushes = 0;  // in a row
  float mRetryAt = 0;
  int mNextListenerId = 1;
  std::map<std::string, std::vector<std::pair<int, Listener>>> mEvents;
};

}  // namespace App::Save
