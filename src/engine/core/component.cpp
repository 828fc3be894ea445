/*
 * Switches behaviours on and off and ties their routines to a cancellation source each behaviour
 * owns.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace Engine {

void Behaviour::SetEnabled(bool enabled) {
  if (mEnabled == enabled) {
    return;
  }
  mEnabled = enabled;
  // Before Awake only the flag is stored; activation reads it later.
  if (mGameObject && mIsAwake && !IsDestroying()) {
    mGameObject->GetWorld()->SetBehaviourEnabledState(this,
                                                      enabled && mGameObject->ActiveInHierarchy());
  }
}

void Behaviour::StartRoutine(Routine routine) {
  if (!routine.IsValid()) {
    return;
  }
  std::move(routine).WithToken(mRoutines.Token()).Forget();
}

void Behaviour::StopAllRoutines() {
  mRoutines.Cancel();
  // Without a fresh source, later routines would start with a cancelled token.
  mRoutines = CancellationSource();
}

}  // namespace Engine
