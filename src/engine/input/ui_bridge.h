#pragma once

namespace Engine {

// The one place where device input is handed to the UI event system, so the
// input layer and the UI stay loosely coupled.
class UiBridge {
 public:
  // Passes this frame's touches (and the mouse standing in for touch 0),
  // key presses and typed text to the UI, and keeps the platform's text
  // input in step with the focus of the UI's text fields.
  static void Forward();
  // A UI text field has the keyboard: key bindings of actions stay quiet.
  static bool TextFieldHasFocus();
};

}  // namespace Engine
