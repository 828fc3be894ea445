/*
 * Puts typed reads, writes and change listeners in front of a preference store and decides when
 * that store is saved. Set changes the store at once, marks it dirty and calls the key's
 * listeners; a getter that finds no key goes through Set as well. LateUpdate, a pause and shutdown
 * then turn the dirty mark into a save. A failed save leaves the mark set and delays the next
 * attempt from LateUpdate, while Notice turns lasting trouble into text for the player.
 */
#include "persistence/save_manager.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/prefs/pref_store.h"
#include "persistence/user.h"

namespace App::Save {
namespace {

constexpr float kFirstRetryDelay = 1.0f;
constexpr float kMaxRetryDelay = 30.0f;
constexpr int kFailuresBeforeNotice = 3;
constexpr std::chrono::milliseconds kLastSaveLockWait{2000};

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
  // The store holds bools as 1 or 0, which GetBool reads back with a test for above zero;
  // listeners still receive a real bool.
  mStore->SetInt(key, value ? 1 : 0);
  SetCommon(key, value);
}

void Manager::Set(const std::string& key, float value) {
  mStore->SetFloat(key, value);
  SetCommon(key, value);
}

void Manager::SetCommon(const std::string& key, const Value& value) {
  APP_TRACE("Save key:" + key + " value:" + ToText(value));
  mIsDirty = true;
  if (auto it = mEvents.find(key); it != mEvents.end()) {
    // Because of the copy, a listener removed by an earlier one in this round is still called, and
    // one added now waits for the next change.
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
  APP_TRACE("key:" + key);
  if (key.empty()) {
    mStore->DeleteAll();
  } else {
    mStore->DeleteKey(key);
  }
  mIsDirty = true;
}

int Manager::AddListener(const std::string& key, Listener on_changed) {
  // One counter serves all keys, so an id is not reused for another key, but RemoveListener finds
  // it only under the key it was added with.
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
  if (!mIsDirty && !mStore->IsDetached()) {
    return;
  }
  const int reloads = mStore->ReloadCount();
  const bool saved = mStore->Save();
  if (mStore->ReloadCount() != reloads) {
    // The store could read its file only now: the progress in it wins.
    if (auto* user = App::Manager::Instance() ? App::Manager::Instance()->User() : nullptr) {
      user->Reload();
    }
  }
  if (!saved) {
    // The store keeps the changes. Retry later, backing off, rather than
    // every frame; a failed attempt never waits for a lock.
    mFailedFlushes++;
    // Failures in a row give delays of 1, 2, 4, 8 and 16 seconds, then 30, as 32 is over the
    // limit. Capping the shift at 8 keeps it from overflowing however long the failures go on.
    const float delay =
        std::min(kMaxRetryDelay, kFirstRetryDelay * float(1 << std::min(mFailedFlushes - 1, 8)));
    mRetryAt = Engine::Time::realtimeSinceStartup() + delay;
    return;
  }
  mFailedFlushes = 0;
  mRetryAt = 0;
  if (!mIsDirty) {
    return;
  }
  mIsDirty = false;
  mFlushCount++;
  APP_TRACE("Saved");
}

std::string Manager::Notice() const {
  // One or two failed flushes stay silent, as the next retry may succeed; a detached store is
  // reported at once.
  if (mStore->IsDetached() || mFailedFlushes >= kFailuresBeforeNotice) {
    return mStore->Problem();
  }
  return {};
}

void Manager::LateUpdate() {
  // The retry time holds back only this path: a pause calls Flush directly. After a success it is
  // 0, so new changes are saved in the same frame.
  if ((mIsDirty || mStore->IsDetached()) && Engine::Time::realtimeSinceStartup() >= mRetryAt) {
    Flush();
  }
}

void Manager::OnApplicationPause(bool paused) {
  if (paused) {
    Flush();
  }
}

void Manager::OnDestroy() {
  // The last chance: wait a little for another copy of the game to finish
  // its write, and say so when the changes are lost.
  if (!mIsDirty) {
    return;
  }
  // Goes to the store directly, whatever the retry time says, and may block for up to two seconds,
  // which a running frame could not afford.
  if (mStore->Save(kLastSaveLockWait)) {
    mIsDirty = false;
    mFlushCount++;
    APP_TRACE("Saved");
    return;
  }
  Engine::Log::Error("the last changes could not be saved: " + mStore->Problem());
}

}  // namespace App::Save
