/*
 * Turns the JSON text of a ship's tunables into a ShipTuning. Load fetches the text and supplies
 * the defaults when that fails, while Parse starts from a default ShipTuning and lets the Read
 * helpers overwrite what they find. A key that is absent or of the wrong type leaves its field
 * alone, so a partial text is valid and only text that is not a JSON object is refused.
 */
#include "ships/ship_tuning.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/asset_store.h"
#include "engine/core/log.h"

namespace Game {

namespace {

using Json = nlohmann::ordered_json;

constexpr float kHpGaugeMax = 10.0f;

// Pulls a value into lo..hi instead of refusing it: a forward_rate of 1.5 becomes 1. The type test
// comes first because get would throw on a string; whole numbers such as 3 pass it too.
void ReadFloat(const Json& j, const char* key, float& out, float lo, float hi) {
  if (auto it = j.find(key); it != j.end() && it->is_number()) {
    out = std::clamp(it->get<float>(), lo, hi);
  }
}

// Tests the length and all three elements before writing, so `out` is either fully replaced or
// untouched.
bool ToVector(const Json& j, Engine::Vector3& out) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
      !j[2].is_number()) {
    return false;
  }
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

void ReadVector(const Json& j, const char* key, Engine::Vector3& out) {
  if (auto it = j.find(key); it != j.end()) {
    // The result can be ignored: on failure `out` still holds its default.
    ToVector(*it, out);
  }
}

void ReadBody(const Json& j, ShipTuning& t) {
  auto it = j.find("rigidbody");
  if (it == j.end() || !it->is_object()) {
    return;
  }
  // A mass of 0 in the text becomes 0.01, so the body is not given a zero mass, whereas both drags
  // may be 0.
  ReadFloat(*it, "mass", t.mMass, 0.01f, 1.0e6f);
  ReadFloat(*it, "drag", t.mDrag, 0.0f, 100.0f);
  ReadFloat(*it, "angular_drag", t.mAngularDrag, 0.0f, 100.0f);
  ReadFloat(*it, "max_angular_velocity", t.mMaxAngularVelocity, 0.1f, 100.0f);
}

void ReadShape(const Json& j, ShipTuning& t) {
  ReadFloat(j, "body_radius", t.mBodyRadius, 0.1f, 20.0f);
  if (auto it = j.find("capsule"); it != j.end() && it->is_object()) {
    ReadFloat(*it, "radius", t.mCapsuleRadius, 0.1f, 20.0f);
    ReadFloat(*it, "height", t.mCapsuleHeight, 0.2f, 50.0f);
  }
  if (auto it = j.find("lockon"); it != j.end() && it->is_object()) {
    ReadVector(*it, "center", t.mLockonCenter);
    ReadVector(*it, "size", t.mLockonSize);
    // Works per component, so a size of (40, 0, 130) becomes (40, 0.1, 130) and the trigger box
    // keeps some volume on each axis.
    t.mLockonSize = Engine::Vector3::Max(t.mLockonSize, {0.1f, 0.1f, 0.1f});
  }
  if (auto it = j.find("guns"); it != j.end() && it->is_array()) {
    // An array replaces the whole list, and an empty one leaves the ship without guns. Malformed
    // entries are skipped and later ones move up: if the second of three is bad, the third becomes
    // gun 1 and so turns from a gun with its own schedule into a follower in AddGuns.
    t.mGuns.clear();
    for (const Json& gun : *it) {
      Engine::Vector3 pos;
      if (ToVector(gun, pos)) {
        t.mGuns.push_back(pos);
      }
    }
  }
}

void ReadString(const Json& j, const char* key, std::string& out) {
  if (auto it = j.find(key); it != j.end() && it->is_string()) {
    out = it->get<std::string>();
  }
}

void ReadWeapons(const Json& j, ShipTuning& t) {
  if (auto it = j.find("vulcan"); it != j.end() && it->is_object()) {
    GunTuning& g = t.mVulcan;
    ReadString(*it, "bullet", g.mBullet);
    Param::ReadMember(*it, "interval", g.mInterval);
    Param::ReadMember(*it, "shoot_term", g.mShootTerm);
    Param::ReadMember(*it, "reload_term", g.mReloadTerm);
    Param::ReadMember(*it, "first_delay", g.mFirstDelay);
    Param::ReadMember(*it, "follow_delay", g.mFollowDelay);
    Param::ReadMember(*it, "atk", g.mAtk);
    Param::ReadMember(*it, "speed", g.mSpeed);
    Param::ReadMember(*it, "range", g.mRange);
    // Only true or false counts here; a number such as 1 leaves the default.
    if (auto b = it->find("shoot_outside"); b != it->end() && b->is_boolean()) {
      g.mShootOutside = b->get<bool>();
    }
  }
  if (auto it = j.find("homing"); it != j.end() && it->is_object()) {
    HomingTuning& h = t.mHoming;
    ReadString(*it, "bullet", h.mBullet);
    ReadVector(*it, "pos", h.mPos);
    Param::ReadMember(*it, "atk", h.mAtk);
    Param::ReadMember(*it, "speed", h.mSpeed);
    Param::ReadMember(*it, "range", h.mRange);
  }
}

void ReadHp(const Json& j, ShipTuning& t) {
  auto it = j.find("hp_max");
  if (it == j.end()) {
    return;
  }
  if (auto param = Param::FromJson(*it)) {
    // Both ends are limited separately, so a table from 4 to 14 becomes 4 to 10. If FromJson
    // yields nothing, the default table stays.
    param->mMin = std::clamp(param->mMin, 0.0f, kHpGaugeMax);
    param->mMax = std::clamp(param->mMax, 0.0f, kHpGaugeMax);
    t.mHpMax = *param;
  }
}

}  // namespace

std::optional<ShipTuning> ShipTuning::Parse(const std::string& text) {
  // The false turns exceptions off, so malformed text comes back as a discarded value, which the
  // next test catches.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return std::nullopt;
  }
  ShipTuning t;
  if (auto it = j.find("name"); it != j.end() && it->is_string()) {
    t.mName = it->get<std::string>();
  }
  ReadFloat(j, "speed", t.mSpeed, 0.0f, 10000.0f);
  ReadVector(j, "torque", t.mTorque);
  ReadFloat(j, "adjust_torque_tube", t.mAdjustTorqueTube, 0.0f, 1000.0f);
  ReadFloat(j, "adjust_torque_boss", t.mAdjustTorqueBoss, 0.0f, 1000.0f);
  ReadVector(j, "core_speed", t.mCoreSpeed);
  ReadFloat(j, "forward_rate", t.mForwardRate, 0.0f, 1.0f);
  ReadBody(j, t);
  ReadHp(j, t);
  ReadFloat(j, "pitch_radius", t.mPitchRadius, 0.0f, 1000.0f);
  ReadFloat(j, "pitch_back", t.mPitchBack, 0.0f, 1000.0f);
  if (auto it = j.find("explosion"); it != j.end() && it->is_string()) {
    t.mExplosion = it->get<std::string>();
  }
  ReadFloat(j, "explosion_scale", t.mExplosionScale, 0.0f, 100.0f);
  ReadFloat(j, "shake_scale", t.mShakeScale, 0.0f, 100.0f);
  // Only integers are taken: 1.5 is ignored, not rounded, and the score stays 0.
  if (auto it = j.find("score"); it != j.end() && it->is_number_integer()) {
    t.mScore = it->get<int>();
  }
  ReadShape(j, t);
  ReadWeapons(j, t);
  return t;
}

ShipTuning ShipTuning::Load(const std::string& name) {
  const std::string address = "Ships/" + name;
  const auto text = Engine::AssetStore::Instance().LoadText(address);
  // A missing asset and unparsable text both end up as an empty optional, so one branch below
  // handles the two.
  std::optional<ShipTuning> tuning = text ? Parse(*text) : std::nullopt;
  if (!tuning) {
    Engine::Log::Error("ship tunables missing or malformed: " + address);
    tuning = ShipTuning();
  }
  // The requested name wins over a "name" member in the text, and it also labels a ship that runs
  // on the defaults.
  tuning->mName = name;
  return *tuning;
}

}  // namespace Game
