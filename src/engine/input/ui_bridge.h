#pragma once

namespace Engine {

// The one place where device input is handed to the UI event system, so the
// input layer and the UI stay loosely coupled.
class UiBridge {
 public:
  // Lets the UI's input fields start and stop platform text entry.
  static void Install();
  // Passes this frame's input to the current world's event system, if any:
  // the mouse as pointer kMousePointerId (hover, left button, wheel), touches
  // of a touch screen by finger id, typed text, and editing keys while a text
  // field has focus. Without a focused field, keys belong to the actions (so
  // Enter does not click the selected button twice).
  static void Forward();
  // A UI text field has the keyboard: key bindings of actions stay quiet.
  static bool TextFieldHasFocus();
};

}  // namespace Engine
