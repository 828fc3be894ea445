#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Game {

// The tunables of one enemy kind, from the asset "Enemies/<Kind>": hit points and guns by
// mission level, score, speed, turn rate, and the kind's own values by name (numbers, level
// tables and vectors).
struct EnemyTuning {
  struct Gun {
    std::string mBullet;  // bullet template address
    Param mInterval = Param::MakeLinear(2.0f, 2.0f);
    Param mShootTerm;
    Param mReloadTerm;
    Param mFirstDelay;
    float mLimitDistance = 0;  // units; 0 = unlimited
    bool mIsShootOutside = false;
    // Replace the bullet template's own tables when given.
    std::optional<Param> mBulletAtk;
    std::optional<Param> mBulletSpeed;
    std::optional<Param> mBulletRange;
  };

  std::string mName;
  Param mHp = Param::MakeLinear(1.0f, 1.0f);
  int mScore = 0;
  float mSpeed = 0;
  float mTorque = 0;
  std::string mExplosion;  // empty: the default explosion
  float mExplosionScale = 1.0f;
  std::map<std::string, Gun> mGuns;  // by gun name ("vulcan", "laser", "homing")

  // The kind's own values, which the asset must ship: a missing or mistyped key is a load
  // error naming the asset file and the key (logged once per key), and reads as zero.
  float Value(const std::string& key) const;
  Param ParamOf(const std::string& key) const;
  Engine::Vector2 Vec2(const std::string& key) const;
  Engine::Vector3 Vec3(const std::string& key) const;
  const Gun* FindGun(const std::string& name) const;
  // The asset file the values come from ("Enemies/EnemyD.json"); empty for parsed text.
  const std::string& File() const { return mFile; }

  // Members missing from the text keep their defaults. Nothing on malformed JSON or a
  // non-object.
  static std::optional<EnemyTuning> Parse(const std::string& text);
  // The asset "Enemies/<kind>", read once; the defaults (with a logged error) when missing or
  // malformed.
  static const EnemyTuning& Load(const std::string& kind);

  std::map<std::string, float> mValues;
  std::map<std::string, Param> mParams;
  std::map<std::string, std::vector<float>> mVectors;

 private:
  void ReportMissing(const std::string& key, const char* kind) const;

  std::string mFile;
  mutable std::set<std::string> mReported;  // keys already logged as missing
};

}  // namespace Game
