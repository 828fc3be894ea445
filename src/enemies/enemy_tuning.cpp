/*
 * Turns an enemy kind's JSON text into an EnemyTuning and answers lookups on it by key. Load
 * fetches the text and hands it to Parse, which sorts the top-level members into fixed fields,
 * guns, or one of three maps chosen by the shape of the value; Value, ParamOf, Vec2 and Vec3 read
 * those maps back. Unusable members are skipped, so defaults stand in for them, and a failed
 * lookup goes through ReportMissing and yields a zero or default value. The cache in Load and the
 * set of reported keys are shared without a lock, so calls belong on one thread.
 */
#include "enemies/enemy_tuning.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/asset_store.h"
#include "engine/core/log.h"

namespace Game {

namespace {

using Json = nlohmann::ordered_json;

constexpr float kMaxValue = 1.0e6f;

// The fallback covers both an absent key and a value of another type, and is returned unclamped. A
// stored 5000000 reads as 1000000.
float ReadFloat(const Json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? std::clamp(it->get<float>(), -kMaxValue, kMaxValue)
                                          : fallback;
}

EnemyTuning::Gun ReadGun(const Json& j) {
  EnemyTuning::Gun gun;
  if (auto it = j.find("bullet"); it != j.end() && it->is_string()) {
    gun.mBullet = it->get<std::string>();
  }
  Param::ReadMember(j, "interval", gun.mInterval);
  Param::ReadMember(j, "shoot_term", gun.mShootTerm);
  Param::ReadMember(j, "reload_term", gun.mReloadTerm);
  Param::ReadMember(j, "first_delay", gun.mFirstDelay);
  Param::ReadMember(j, "bullet_atk", gun.mBulletAtk);
  Param::ReadMember(j, "bullet_speed", gun.mBulletSpeed);
  Param::ReadMember(j, "bullet_range", gun.mBulletRange);
  // A negative distance becomes 0, which means unlimited.
  gun.mLimitDistance = std::max(0.0f, ReadFloat(j, "limit_distance", 0.0f));
  if (auto it = j.find("shoot_outside"); it != j.end() && it->is_boolean()) {
    gun.mIsShootOutside = it->get<bool>();
  }
  return gun;
}

// The empty test is needed because all_of is true for an empty range, so [] would otherwise pass
// as a vector.
bool IsNumberArray(const Json& j) {
  return j.is_array() && !j.empty() &&
         std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); });
}

// Every other member: a number, a level table or a vector of numbers.
void ReadExtra(const std::string& key, const Json& value, EnemyTuning& t) {
  if (value.is_number()) {
    t.mValues[key] = std::clamp(value.get<float>(), -kMaxValue, kMaxValue);
  } else if (value.is_object()) {
    // A table that FromJson rejects leaves no entry, so ParamOf later reports the key as missing.
    if (auto param = Param::FromJson(value)) {
      t.mParams[key] = *param;
    }
  } else if (IsNumberArray(value)) {
    std::vector<float>& out = t.mVectors[key];
    for (const Json& e : value) {
      out.push_back(std::clamp(e.get<float>(), -kMaxValue, kMaxValue));
    }
  }
}

}  // namespace

float EnemyTuning::Value(const std::string& key) const {
  auto it = mValues.find(key);
  if (it == mValues.end()) {
    ReportMissing(key, "a number");
    return 0.0f;
  }
  return it->second;
}

Param EnemyTuning::ParamOf(const std::string& key) const {
  auto it = mParams.find(key);
  if (it == mParams.end()) {
    ReportMissing(key, "a level table");
    return Param();
  }
  return it->second;
}

// The length must match exactly: a key holding three numbers is reported here as missing, though
// Vec3 accepts it.
Engine::Vector2 EnemyTuning::Vec2(const std::string& key) const {
  auto it = mVectors.find(key);
  if (it == mVectors.end() || it->second.size() != 2) {
    ReportMissing(key, "two numbers");
    return Engine::Vector2();
  }
  return Engine::Vector2(it->second[0], it->second[1]);
}

Engine::Vector3 EnemyTuning::Vec3(const std::string& key) const {
  auto it = mVectors.find(key);
  if (it == mVectors.end() || it->second.size() != 3) {
    ReportMissing(key, "three numbers");
    return Engine::Vector3();
  }
  return Engine::Vector3(it->second[0], it->second[1], it->second[2]);
}

// insert returns true only for a new key, which limits the log to one line per key, even when
// different accessors ask for it.
void EnemyTuning::ReportMissing(const std::string& key, const char* kind) const {
  if (mReported.insert(key).second) {
    Engine::Log::Error((mFile.empty() ? "enemy tunables" : mFile) + ": \"" + key +
                       "\" is missing or not " + kind);
  }
}

// The pointer refers into mGuns, so it lasts only as long as this tuning and that entry do.
const EnemyTuning::Gun* EnemyTuning::FindGun(const std::string& name) const {
  auto it = mGuns.find(name);
  return it == mGuns.end() ? nullptr : &it->second;
}

std::optional<EnemyTuning> EnemyTuning::Parse(const std::string& text) {
  // With exceptions turned off, malformed text comes back as a discarded value instead of a throw.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return std::nullopt;
  }
  EnemyTuning t;
  for (const auto& [key, value] : j.items()) {
    if (key == "name" && value.is_string()) {
      t.mName = value.get<std::string>();
    } else if (key == "hp") {
      Param::ReadMember(j, "hp", t.mHp);
    } else if (key == "score" && value.is_number()) {
      // Clamped as a double before the cast, so a huge number cannot overflow int: 2.9 gives 2, -5
      // gives 0.
      t.mScore = static_cast<int>(std::clamp(value.get<double>(), 0.0, 1.0e6));
    } else if (key == "speed") {
      t.mSpeed = ReadFloat(j, "speed", t.mSpeed);
    } else if (key == "torque") {
      t.mTorque = ReadFloat(j, "torque", t.mTorque);
    } else if (key == "explosion" && value.is_string()) {
      t.mExplosion = value.get<std::string>();
    } else if (key == "explosion_scale") {
      t.mExplosionScale = std::max(0.0f, ReadFloat(j, "explosion_scale", t.mExplosionScale));
    } else if (key == "guns" && value.is_object()) {
      for (const auto& [gun_name, gun] : value.items()) {
        if (gun.is_object()) {
          t.mGuns[gun_name] = ReadGun(gun);
        }
      }
    } else {
      // Also reached by known names whose value has the wrong type: a "score" given as an object
      // is tried as a level table and mScore stays 0.
      ReadExtra(key, value, t);
    }
  }
  return t;
}

const EnemyTuning& EnemyTuning::Load(const std::string& kind) {
  static std::map<std::string, EnemyTuning> cache;
  if (auto it = cache.find(kind); it != cache.end()) {
    return it->second;
  }
  const std::string address = "Enemies/" + kind;
  const auto text = Engine::AssetStore::Instance().LoadText(address);
  std::optional<EnemyTuning> tuning = text ? Parse(*text) : std::nullopt;
  if (!tuning) {
    Engine::Log::Error("enemy tunables missing or malformed: " + address);
    // The defaults are cached too, so a failed kind is neither read nor logged by Load again.
    tuning = EnemyTuning();
  }
  // Replaces any "name" read from the asset, so mName matches the cache key.
  tuning->mName = kind;
  tuning->mFile = address + ".json";
  // Map nodes do not move on insertion, so references returned earlier stay valid as more kinds
  // load.
  return cache.emplace(kind, std::move(*tuning)).first->second;
}

}  // namespace Game
