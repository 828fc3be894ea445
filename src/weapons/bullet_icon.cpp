/*
 * Keeps a stock of homing missiles and shows it as a row of icons, filled from the left. Build
 * creates the icons and loads the level tables; Setup then picks the level and fills the stock.
 * Shoot spends the rightmost loaded missile, and Update gives one back once the charge time has
 * passed. They share mBulletNum, which is both the stock and the index of the first empty icon.
 */
#include "weapons/bullet_icon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "ui/ui_style.h"

namespace Game {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxIcons = 10;  // more than the largest stock never shows
constexpr float kIconWidth = 14.0f;
constexpr float kIconHeight = 26.0f;
constexpr float kIconStep = 22.0f;
constexpr Engine::Color kEmpty{0.16f, 0.45f, 0.62f, 0.45f};
constexpr Engine::Color kLoaded{1.0f, 0.82f, 0.25f, 1.0f};

// Used when the asset is missing: 3 to 8 missiles, 4 s down to 1.5 s each.
const Param kDefaultMax = Param::MakeLinear(3.0f, 8.0f);
const Param kDefaultCharge = Param::MakeLinear(4.0f, 1.5f);

bool IsUnset(const Param& p) {
  return p.mMin == 0.0f && p.mMax == 0.0f && p.mRate == 0.0f;
}

}  // namespace

void BulletIcon::LoadTables(Param& bullet_max, Param& charge_time) {
  // The defaults go in first, so a key that fails to load keeps its built-in value while the other
  // can still come from the asset.
  bullet_max = kDefaultMax;
  charge_time = kDefaultCharge;
  const auto text = Engine::AssetStore::Instance().LoadText(kStockAddress);
  // With exceptions turned off, broken text gives a discarded value instead of a throw. That is
  // not an object, so both reads fail just as they do for a missing asset.
  const Json j = text ? Json::parse(*text, nullptr, false) : Json();
  auto read = [&j](const char* key, Param& out) {
    auto it = j.is_object() ? j.find(key) : j.end();
    auto param = it != j.end() ? Param::FromJson(*it) : std::nullopt;
    if (param) {
      out = *param;
    }
    return param.has_value();
  };
  // Both keys are read before either result is tested; joining the calls with && would skip
  // charge_time after a bad bullet_max.
  const bool ok_max = read("bullet_max", bullet_max);
  const bool ok_charge = read("charge_time", charge_time);
  if (!ok_max || !ok_charge) {
    Engine::Log::Error(std::string("homing stock tables missing or malformed: ") + kStockAddress);
  }
}

BulletIcon* BulletIcon::Build(Engine::Transform* slot) {
  if (!slot) {
    return nullptr;
  }
  Engine::RectTransform* row = App::UI::Style::AddStretched("BulletIconRow", slot);
  auto* icon = row->GetGameObject()->AddComponent<BulletIcon>();
  LoadTables(icon->mBulletMax, icon->mChargeTime);
  icon->mColors[0] = kEmpty;
  icon->mColors[1] = kLoaded;

  // Missiles stand side by side from the row's left edge, each a rounded capsule.
  for (int i = 0; i < kMaxIcons; ++i) {
    // Centres lie at 7 + 22 * i: icon 0 spans 0 to 14 and icon 1 spans 22 to 36, a gap of 8.
    Engine::RectTransform* rect = App::UI::Style::AddRect(
        "Bullet" + std::to_string(i), row, {0.0f, 0.5f}, {0.0f, 0.5f},
        {kIconWidth * 0.5f + kIconStep * static_cast<float>(i), 0.0f}, {kIconWidth, kIconHeight});
    Engine::Image* image = App::UI::Style::AddRounded(rect, kLoaded, 7);
    image->mRaycastTarget = false;
    icon->mBullets.emplace_back(image);
  }
  return icon;
}

void BulletIcon::Setup(int homing_lv) {
  mBulletMax.SetLevel(homing_lv);
  mChargeTime.SetLevel(homing_lv);
  // Truncated, so 3.9 gives 3 missiles. Update has to cut the same way, or recharging would stop
  // at a different count.
  const int max = static_cast<int>(std::trunc(mBulletMax.Value()));
  for (size_t i = 0; i < mBullets.size(); ++i) {
    if (Engine::Image* image = mBullets[i].Get()) {
      image->GetGameObject()->SetActive(static_cast<int>(i) < max);
      image->mColor = mColors[1];
    }
  }
  mBulletNum = max;
}

bool BulletIcon::Shoot() {
  if (mBulletNum <= 0) {
    return false;
  }
  --mBulletNum;
  SetColor(mBulletNum, 0);
  // A shot restarts the wait, even one already running: with a 4 s charge, shots at 10 s and 12 s
  // bring the next missile after 16 s, not 14 s.
  mNextChargeTime = Engine::Time::time() + mChargeTime.Value();
  return true;
}

int BulletIcon::GetBulletMaxByLevel(int level) {
  return static_cast<int>(std::trunc(mBulletMax.GetValue(level)));
}

float BulletIcon::GetChargeTimeByLevel(int level) {
  return mChargeTime.GetValue(level);
}

void BulletIcon::Awake() {
  // One filled table is enough to leave both alone.
  if (IsUnset(mBulletMax) && IsUnset(mChargeTime)) {
    LoadTables(mBulletMax, mChargeTime);
  }
}

void BulletIcon::Update() {
  const float now = Engine::Time::time();
  if (mBulletNum < static_cast<int>(std::trunc(mBulletMax.Value())) && now > mNextChargeTime) {
    // The wait counts from now and one frame adds at most one missile, so a long frame is not made
    // up for by several at once.
    mNextChargeTime = now + mChargeTime.Value();
    // Coloured before the increment: going from 2 to 3 missiles lights icon 2.
    SetColor(mBulletNum, 1);
    ++mBulletNum;
  }
}

void BulletIcon::SetColor(int index, int color) {
  // A stock larger than the icon row still counts; its surplus missiles just have no icon to
  // colour.
  if (index < 0 || index >= static_cast<int>(mBullets.size())) {
    return;
  }
  if (Engine::Image* image = mBullets[index].Get()) {
    image->mColor = mColors[color];
  }
}

}  // namespace Game
