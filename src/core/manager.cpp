#include "core/manager.h"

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

}  // namespace App
