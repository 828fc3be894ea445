/*
 * Routes selection, back action and held-key requests to the installed receiver, or to a local
 * State when there is none. The receiver is looked up again on each request, so it may appear or
 * go away between calls. The owner of the back action and the keys set by SetPress are kept
 * locally in both cases.
 */
#include "ui/input_link.h"

#include <set>
#include <utility>

#include "engine/core/object.h"
#include "ui/button.h"

namespace App::UI::InputLink {

namespace {

struct State {
  Engine::Ref<ButtonBase> selected;
  const void* back_owner = nullptr;
  std::function<void()> on_back;
  bool enable_select = false;
  std::set<std::string, std::less<>> pressed;
};

State& Current() {
  static State state;
  return state;
}

std::function<Receiver*()>& FindReceiver() {
  static std::function<Receiver*()> find;
  return find;
}

// The hub's receiver, when one has been created.
Receiver* Linked() {
  const auto& find = FindReceiver();
  return find ? find() : nullptr;
}

}  // namespace

void InstallReceiver(std::function<Receiver*()> find) {
  FindReceiver() = std::move(find);
}

void SetSelectedButton(ButtonBase* button) {
  if (Receiver* receiver = Linked()) {
    receiver->SetSelectedButton(button);
    return;
  }
  State& state = Current();
  // A refused button does not become the selection, and the previous selection stays. If it is
  // itself the current one, it loses its highlight but remains stored as selected.
  if (button && !button->IsInteractable()) {
    if (state.selected.Get() == button) {
      button->SetFocus(false);
    }
    return;
  }
  // Reselecting the same button skips this step, so its highlight is not switched off and on
  // again.
  if (ButtonBase* previous = state.selected.Get(); previous && previous != button) {
    previous->SetFocus(false);
  }
  state.selected = button;
  if (button) {
    button->SetFocus(true);
  }
}

ButtonBase* SelectedButton() {
  if (Receiver* receiver = Linked()) {
    return receiver->SelectedButton();
  }
  return Current().selected.Get();
}

namespace {

// Returns a reference to the slot in use, so callers can read, replace or clear the action without
// knowing who holds it.
std::function<void()>& BackSlot() {
  if (Receiver* receiver = Linked()) {
    return receiver->BackAction();
  }
  return Current().on_back;
}

}  // namespace

void SetBackAction(const void* owner, std::function<void()> on_back) {
  // An empty action leaves no owner, just as if the slot had been cleared.
  Current().back_owner = on_back ? owner : nullptr;
  BackSlot() = std::move(on_back);
}

void ClearBackAction(const void* owner) {
  State& state = Current();
  // If A installs an action and B then replaces it, a late clear by A stops here and B's action
  // survives.
  if (state.back_owner != owner) {
    return;
  }
  state.back_owner = nullptr;
  BackSlot() = {};
}

bool HasBackAction() {
  return static_cast<bool>(BackSlot());
}

bool InvokeBack() {
  // A copy: the action usually starts closing the screen, which clears it.
  std::function<void()> on_back = BackSlot();
  if (!on_back) {
    return false;
  }
  on_back();
  return true;
}

void SetEnableSelect(bool on) {
  // Also stored locally when a receiver exists, so the last value still holds if the receiver goes
  // away.
  Current().enable_select = on;
  if (Receiver* receiver = Linked()) {
    receiver->SetEnableSelect(on);
  }
}

bool IsEnableSelect() {
  if (Receiver* receiver = Linked()) {
    return receiver->EnableSelect();
  }
  return Current().enable_select;
}

bool IsPress(const std::string& action) {
  // Locally set keys win: an action marked here counts as held whatever the receiver says.
  if (Current().pressed.contains(action)) {
    return true;
  }
  Receiver* receiver = Linked();
  return receiver && receiver->IsPress(action);
}

void SetPress(const std::string& action, bool pressed) {
  if (pressed) {
    // A set keeps no count, so one release ends an action that was pressed twice.
    Current().pressed.insert(action);
  } else {
    Current().pressed.erase(action);
  }
}

void Reset() {
  // Replaces the local state only; the installed finder and whatever the receiver holds are left
  // alone.
  Current() = State{};
}

}  // namespace App::UI::InputLink
