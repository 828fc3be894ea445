#include "persistence/save_manager.h"

#include <sstream>

#include "core/util.h"
#include "engine/core/time.h"
#include "engine/prefs/pref_store.h"

namespace App::Save {
namespace {

std::string ToText(const Manager::Value& value) {
  std::ostringstream out;
  std::visit([&](const auto& v) { out << v; }, value);
  return out.str();
}

}  // namespace

Manager::Manager(std::unique_ptr<Engine::PrefStore> store) : mStore(std::move(store)) {}

Manager::~Manager() = default;

void Manager::Set(const std::string& key, const std::string& value) {
  mStore->SetString(key, value);
  SetCommon(key, value);
}

void Manager::Set(const std::string& key, int value) {
  mStore->SetInt(key, value);
  SetCommon(key, value);
}

void Manager::Set(const std::string& key, bool value) {
  mStore->SetInt(key, value ? 1 : 0);
  SetCommon(key, value);
}

void Manager::Set(const std::string& key, float value) {
  mStore->SetFloat(key, value);
  SetCommon(key, value);
}

void Manager::SetCommon(const std::string& key, const Value& value) {
  Util::Log("Save key:" + key + " value:" + ToText(value));
  mIsDirty = true;
  if (auto it = mEvents.find(key); it != mEvents.end()) {
    const auto listeners = it->second;  // a listener may remove itself
    for (const auto& [id, listener] : listeners) {
      listener(value);
    }
  }
}

int Manager::GetInt(const std::string& key, int default_value) {
  if (!mStore->HasKey(key)) {
    Set(key, default_value);
  }
  return mStore->GetInt(key, default_value);
}

float Manager::GetFloat(const std::string& key, float default_value) {
  if (!mStore->HasKey(key)) {
    Set(key, default_value);
  }
  return mStore->GetFloat(key, default_value);
}

bool Manager::GetBool(const std::string& key, bool default_value) {
  if (!mStore->HasKey(key)) {
    Set(key, default_value);
  }
  return mStore->GetInt(key, default_value ? 1 : 0) > 0;
}

std::string Manager::GetString(const std::string& key, const std::string& default_value) {
  if (!mStore->HasKey(key)) {
    Set(key, default_value);
  }
  return mStore->GetString(key, default_value);
}

bool Manager::HasKey(const std::string& key) const {
  return mStore->HasKey(key);
}

void Manager::Delete(const std::string& key) {
  Util::Log("key:" + key);
  if (key.empty()) {
    mStore->DeleteAll();
  } else {
    mStore->DeleteKey(key);
  }
  mIsDirty = true;
}

int Manager::AddListener(const std::string& key, Listener on_changed) {
  const int id = mNextListenerId++;
  mEvents[key].emplace_back(id, std::move(on_changed));
  return id;
}

void Manager::RemoveListener(const std::string& key, int id) {
  if (auto it = mEvents.find(key); it != mEvents.end()) {
    std::erase_if(it->second, [id](const auto& entry) { return entry.first == id; });
  }
}

void Manager::Flush() {
  if (!mIsDirty) {
    return;
  }
  if (!mStore->Save()) {
    // The store keeps the changes; try again a second later rather than every frame.
    mRetryAt = Engine::Time::realtimeSinceStartup() + 1.0f;
    return;
  }
  mIsDirty = false;
  mFlushCount++;
  Util::Log("Saved");
}

void Manager::LateUpdate() {
  if (Engine::Time::realtimeSinceStartup() >= mRetryAt) {
    Flush();
  }
}

void Manager::OnApplicationPause(bool paused) {
  if (paused) {
    Flush();
  }
}

void Manager::OnDestroy() {
  Flush();
}

}  // namespace App::Save
