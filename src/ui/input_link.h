#pragma once

#include <functional>

namespace App::UI {

class ButtonBase;

// The one place where widgets and dialogs talk to the gamepad and keyboard
// receiver: the selected button for menu-cursor navigation, the back action
// and whether cursor selection is allowed. Each request is remembered (so
// a receiver created later, and tests, can read what the screens asked for)
// and forwarded to the hub's receiver when there is one.
namespace InputLink {

void SetSelectedButton(ButtonBase* button);
ButtonBase* SelectedButton();

// An empty action clears the back handler.
void SetBackAction(std::function<void()> on_back);
const std::function<void()>& BackAction();
// Runs the current back action; false when there is none.
bool InvokeBack();

void SetEnableSelect(bool on);
bool IsEnableSelect();

// Forgets every request (a new root object starts clean).
void Reset();

}  // namespace InputLink

}  // namespace App::UI
