#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace App::UI {

class ButtonBase;

// The one place where widgets and dialogs talk to the gamepad and keyboard
// receiver: the selected button for menu-cursor navigation, the back action,
// whether cursor selection is allowed and which input actions are held.
// Requests go to the hub's receiver; without one (a bare world) they are
// kept here, so widgets behave the same either way.
namespace InputLink {

// The receiver as the widgets reach it.
class Receiver {
 public:
  virtual void SetSelectedButton(ButtonBase* button) = 0;
  virtual ButtonBase* SelectedButton() const = 0;
  virtual std::function<void()>& BackAction() = 0;
  virtual void SetEnableSelect(bool on) = 0;
  virtual bool EnableSelect() const = 0;
  virtual bool IsPress(std::string_view action) const = 0;

 protected:
  ~Receiver() = default;
};

// Where requests find the receiver, asked on each request (null: none now).
// The input folder installs it.
void InstallReceiver(std::function<Receiver*()> find);

// Moves the menu cursor: when `button` is null or interactable, the previous
// selection loses its focus and `button` (if any) gains it. A button that is
// not interactable only loses its focus when it is the current selection.
void SetSelectedButton(ButtonBase* button);
ButtonBase* SelectedButton();

// Installs the back action on behalf of `owner`; a later owner replaces it.
void SetBackAction(const void* owner, std::function<void()> on_back);
// Clears the back action only when `owner` installed the current one, so a
// screen that lost control cannot remove the handler of the screen above.
void ClearBackAction(const void* owner);
bool HasBackAction();
// Runs the current back action (the device back key); false when there is none.
bool InvokeBack();

void SetEnableSelect(bool on);
bool IsEnableSelect();

// Whether the named input action (gamepad or keyboard) is held down.
bool IsPress(const std::string& action);
// Marks an action held or released by something other than the receiver
// (on-screen controls, input scripts).
void SetPress(const std::string& action, bool pressed);

// Forgets every request (a new root object starts clean).
void Reset();

}  // namespace InputLink

}  // namespace App::UI
