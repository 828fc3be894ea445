#include "core/manager.h"

#include "debug/debug_ui.h"

namespace App {

Manager* Manager::mInstance = nullptr;

Manager::Manager() {
  mInstance = this;
}

Manager::~Manager() {
  // The hub lives for the whole run; only a torn-down test world ends it.
  if (mInstance == this) {
    mInstance = nullptr;
  }
}

DebugUI::Element* Manager::GameDebug() const {
  return mServices.debug_ui ? mServices.debug_ui->Get(DebugUI::Manager::Type::GameDebug) : nullptr;
}

DebugUI::DebugScreen* Manager::DebugScreen() {
  return mInstance && mInstance->mServices.debug_ui ? mInstance->mServices.debug_ui->Screen()
                                                    : nullptr;
}

}  // namespace App
