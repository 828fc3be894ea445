#include "debug/debug_ui.h"

namespace App::DebugUI {

Manager::Manager() : mElements(2) {}

Element* Manager::Get(Type type) {
  const auto index = static_cast<size_t>(type);
  return index < mElements.size() ? &mElements[index] : nullptr;
}

}  // namespace App::DebugUI
