#include "scene/setting.h"

#include <string>

#include "core/manager.h"
#include "persistence/save_manager.h"

namespace App::Scene::Setting {

const char* TypeName(Type type) {
  switch (type) {
    case Type::Top:
      return "Top";
    case Type::Language:
      return "Language";
    case Type::Game:
      return "Game";
    case Type::Sound:
      return "Sound";
    case Type::Control:
      return "Control";
    case Type::Gamepad:
      return "Gamepad";
    case Type::Display:
      return "Display";
  }
  return "Top";
}

namespace Gamepad {
namespace {

Save::Manager* Store() {
  auto* hub = App::Manager::Instance();
  return hub ? hub->Save() : nullptr;
}

std::string ButtonKey(int idx) {
  return kButtonKeyPrefix + std::to_string(idx);
}

}  // namespace

bool IsSetup() {
  Save::Manager* save = Store();
  return save && save->GetBool(kSetupKey, false);
}

int GetConvertedButtonIndex(int idx) {
  // An unset mapping keeps every manoeuvre on its own action (a default of 0
  // for every key would put all four on roll left).
  Save::Manager* save = Store();
  if (!save || !IsSetup()) {
    return idx;
  }
  const int value = save->GetInt(ButtonKey(idx), idx);
  return value >= 0 && value < kButtonCount ? value : idx;
}

void SetConvertedButtonIndex(int idx, int value) {
  if (Save::Manager* save = Store()) {
    save->Set(ButtonKey(idx), value);
    save->Set(kSetupKey, true);
  }
}

}  // namespace Gamepad

}  // namespace App::Scene::Setting
