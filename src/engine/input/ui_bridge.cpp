#include "engine/input/ui_bridge.h"

namespace Engine {

void UiBridge::Forward() {}

bool UiBridge::TextFieldHasFocus() {
  return false;
}

}  // namespace Engine
