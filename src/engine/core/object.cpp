/*
 * Gives each object a rising id and a life record its destructor clears.
 */
#include "engine/core/object.h"

namespace Engine {
namespace {
uint64_t gNextInstanceId = 1;
}

Object::Object() : mLife(std::make_shared<detail::Life>()), mInstanceId(gNextInstanceId++) {
  mLife->object = this;
}

Object::~Object() {
  mLife->object = nullptr;
}

}  // namespace Engine
