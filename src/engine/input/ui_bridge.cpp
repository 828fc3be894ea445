/*
 * Translates one frame of polled input into calls on the UI event system, mapping keys and touch
 * phases to the UI's own enums and dropping those without a counterpart. Forward looks up the
 * current event system on each call, then sends touches, mouse, and text and keys in that order.
 * Control runs the other way through the hook set by Install, by which the UI starts and stops
 * text entry.
 */
#include "engine/input/ui_bridge.h"

#include <optional>

#include "engine/input/input.h"
#include "engine/ui/event_system.h"

namespace Engine {
namespace {

std::optional<UiKey> UiKeyFor(Key key) {
  switch (key) {
    case Key::Backspace:
      return UiKey::Backspace;
    case Key::Delete:
      return UiKey::Delete;
    case Key::LeftArrow:
      return UiKey::Left;
    case Key::RightArrow:
      return UiKey::Right;
    case Key::Home:
      return UiKey::Home;
    case Key::End:
      return UiKey::End;
    case Key::Enter:
    case Key::NumpadEnter:
      return UiKey::Enter;
    case Key::Escape:
      return UiKey::Escape;
    default:
      return std::nullopt;
  }
}

// A stationary finger yields nullopt and so sends no event.
std::optional<PointerPhase> PointerPhaseFor(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return PointerPhase::Down;
    case TouchPhase::Moved:
      return PointerPhase::Move;
    case TouchPhase::Ended:
      return PointerPhase::Up;
    case TouchPhase::Canceled:
      return PointerPhase::Cancel;
    case TouchPhase::Stationary:
      break;
  }
  return std::nullopt;
}

void ForwardTouches(EventSystem& ui) {
  for (const Touch& touch : Input::touches()) {
    if (std::optional<PointerPhase> phase = PointerPhaseFor(touch.phase)) {
      ui.ProcessPointer(touch.fingerId, touch.position, *phase);
    }
  }
}

void ForwardMouse(EventSystem& ui) {
  const Vector2 position = Input::mousePosition();
  // The move goes first, so a press or release in the same frame finds the pointer already at its
  // new position. A click shorter than a frame still goes out as Down, then Up.
  if (Input::mouseDelta().SqrMagnitude() > 0.0f) {
    ui.ProcessPointer(kMousePointerId, position, PointerPhase::Move);
  }
  if (Input::GetMouseButtonDown(MouseButton::Left)) {
    ui.ProcessPointer(kMousePointerId, position, PointerPhase::Down);
  }
  if (Input::GetMouseButtonUp(MouseButton::Left)) {
    ui.ProcessPointer(kMousePointerId, position, PointerPhase::Up);
  }
  if (Input::mouseScrollDelta().SqrMagnitude() > 0.0f) {
    ui.ProcessScroll(position, Input::mouseScrollDelta());
  }
}

void ForwardKeys(EventSystem& ui) {
  for (const std::string& text : Input::textEvents()) {
    ui.ProcessText(text);
  }
  for (const KeyEvent& event : Input::keyEvents()) {
    // Focus is asked again for each event, so once a key ends it, the later keys of the frame are
    // held back.
    if (!event.down || !ui.HasTextFocus()) {
      continue;
    }
    if (std::optional<UiKey> key = UiKeyFor(event.key)) {
      ui.ProcessKey(*key);
    }
  }
}

}  // namespace

void UiBridge::Install() {
  // The lambda captures nothing, so the hook holds no reference that could dangle.
  EventSystem::SetTextInputHook([](bool active, Rect pixel_rect) {
    if (active) {
      Input::StartTextInput(pixel_rect);
    } else {
      Input::StopTextInput();
    }
  });
}

void UiBridge::Forward() {
  EventSystem* ui = EventSystem::current();
  if (ui == nullptr) {
    return;
  }
  // Touches of a touch screen; without one, touch 0 is the mouse, which
  // goes as the mouse pointer instead.
  if (Input::touchSupported()) {
    ForwardTouches(*ui);
  }
  ForwardMouse(*ui);
  ForwardKeys(*ui);
}

bool UiBridge::TextFieldHasFocus() {
  const EventSystem* ui = EventSystem::current();
  return ui != nullptr && ui->HasTextFocus();
}

}  // namespace Engine
