/*
 * Turns injected device events into input state that stays fixed for a frame: held, pressed and
 * released keys and buttons, touches, gamepads, text and device activity. The Inject functions
 * only queue events; Input::Update clears the last frame's changes and then applies the queue in
 * order. An event that would change a control twice in one frame stops the queue, and it waits
 * with all events behind it for the next Update. Everything lives in the one State behind S(),
 * which has no lock, so injecting, updating and reading must not overlap on different threads. The
 * tables at the end translate keys and buttons to names and back.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cstddef>
#include <utility>

#include "engine/input/input_events.h"

namespace Engine {
namespace {

// These counts size the bitsets and arrays below and bound the checks on incoming codes, so Count
// has to stay behind the real enumerators.
constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);
constexpr size_t kMouseCount = static_cast<size_t>(MouseButton::Count);
constexpr size_t kButtonCount = static_cast<size_t>(GamepadButton::Count);
constexpr size_t kAxisCount = static_cast<size_t>(GamepadAxis::Count);
// Finger source of the touch the left mouse button stands in for.
constexpr int64_t kMouseFinger = INT64_MIN;
// Actuation past which a stick or trigger counts as device activity.
constexpr float kActivityThreshold = 0.5f;

// One flat record serves all event kinds, and each kind fills only the fields it needs; the rest
// keep their defaults.
struct PendingEvent {
  enum class Type {
    Touch,
    MouseMove,
    MouseButton,
    Scroll,
    Key,
    Text,
    PadAdded,
    PadRemoved,
    PadButton,
    PadAxis,
    ReleaseAll
  };
  Type type = Type::Key;
  int64_t finger = 0;
  TouchPhase phase = TouchPhase::Began;
  // A touch or mouse position, or the steps of a scroll event.
  Vector2 position;
  int code = 0;  // key, mouse button, gamepad button or axis
  bool down = false;
  bool repeat = false;
  int pad = 0;
  float value = 0;
  GamepadType pad_type = GamepadType::Generic;
  // Typed text, or the name of a gamepad that was added.
  std::string text;
};

// held lasts across frames, while down, up and changed describe the current frame only and are
// cleared by BeginFrame.
struct PadState {
  GamepadInfo info;
  std::bitset<kButtonCount> held, down, up, changed;
  // The values as received, only clamped. The dead zone is applied on reading, so SetDeadzone also
  // affects a stick that is already tilted.
  std::array<float, kAxisCount> axes{};
};

// What the public Touch does not show: which finger feeds it, and whether it may still change in
// this frame.
struct TouchSlot {
  int64_t source = 0;
  bool changed = false;  // began or ended this frame
};

// touches and slots must keep the same length and order, since one index is used for both. pads
// and pad_infos likewise have to gain and lose the same entries.
struct State {
  std::vector<PendingEvent> queue;  // applied from the front; its storage is kept

  std::vector<Touch> touches;
  std::vector<TouchSlot> slots;  // parallel to touches
  // A fingerId, not an index; -1 when there is none. It is given to a touch that begins while no
  // other is live and is not handed on to the remaining fingers.
  int primary_finger = -1;
  bool touch_present = false;
  bool mouse_as_touch = true;

  Vector2 mouse_position, mouse_delta, scroll;
  std::bitset<kMouseCount> mouse_held, mouse_down, mouse_up, mouse_changed;

  std::bitset<kKeyCount> key_held, key_down, key_up, key_changed;
  std::vector<KeyEvent> key_events;
  std::vector<std::string> text;

  std::vector<PadState> pads;
  std::vector<GamepadInfo> pad_infos;  // mirrors pads for the public list
  std::vector<int> pads_changed;       // ids added or removed this frame
  std::vector<DeviceChange> changes;
  // The same device can be listed several times in one frame, as entries are added without a
  // search for duplicates.
  std::vector<InputDevice> active;

  float deadzone_min = 0.125f;
  float deadzone_max = 0.925f;
  std::function<void(bool, Rect)> text_handler;
  bool text_active = false;
};

State& S() {
  // Created on first use, so events may be injected while other static objects are still being set
  // up.
  static State state;
  return state;
}

size_t Index(Key key) {
  return static_cast<size_t>(key);
}

// The pointer leads into the pads vector and is valid only until a gamepad is added or removed.
PadState* FindPad(int id) {
  for (PadState& pad : S().pads) {
    if (pad.info.id == id) {
      return &pad;
    }
  }
  return nullptr;
}

float Deadzone(float magnitude) {
  const State& s = S();
  if (magnitude < s.deadzone_min) {
    return 0.0f;
  }
  const float range = s.deadzone_max - s.deadzone_min;
  // With equal limits there is no range to divide by, and the input acts as a plain switch at that
  // limit.
  if (range <= 0.0f) {
    return 1.0f;
  }
  return std::clamp((magnitude - s.deadzone_min) / range, 0.0f, 1.0f);
}

// Scales the length of the stick vector rather than each axis, which keeps its direction. With the
// defaults (0.3, 0.4) has length 0.5, which maps to 0.46875, so the result is (0.28125, 0.375).
// x_axis must be an X axis whose Y follows it directly in the enum.
Vector2 StickValue(const PadState& pad, GamepadAxis x_axis) {
  const size_t xi = static_cast<size_t>(x_axis);
  const Vector2 raw{pad.axes[xi], pad.axes[xi + 1]};
  const float magnitude = raw.Magnitude();
  // A centred stick has no direction, and the division below would be by zero.
  if (magnitude <= 0.0f) {
    return Vector2::Zero();
  }
  return raw * (Deadzone(magnitude) / magnitude);
}

float AxisValue(const PadState& pad, GamepadAxis axis) {
  // A stick axis is read through the whole stick, so its value also depends on the other axis.
  // Triggers stand alone.
  switch (axis) {
    case GamepadAxis::LeftX:
      return StickValue(pad, GamepadAxis::LeftX).x;
    case GamepadAxis::LeftY:
      return StickValue(pad, GamepadAxis::LeftX).y;
    case GamepadAxis::RightX:
      return StickValue(pad, GamepadAxis::RightX).x;
    case GamepadAxis::RightY:
      return StickValue(pad, GamepadAxis::RightX).y;
    case GamepadAxis::LeftTrigger:
    case GamepadAxis::RightTrigger:
      return Deadzone(pad.axes[static_cast<size_t>(axis)]);
    case GamepadAxis::Count:
      break;
  }
  return 0.0f;
}

// How far a control is pushed, whatever the direction. For a stick both axes yield the length of
// the vector, so a diagonal push counts in full.
float Actuation(const PadState& pad, GamepadAxis axis) {
  switch (axis) {
    case GamepadAxis::LeftX:
    case GamepadAxis::LeftY:
      return StickValue(pad, GamepadAxis::LeftX).Magnitude();
    case GamepadAxis::RightX:
    case GamepadAxis::RightY:
      return StickValue(pad, GamepadAxis::RightX).Magnitude();
    default:
      return AxisValue(pad, axis);
  }
}

void NoteActive(const InputDevice& device) {
  S().active.push_back(device);
}

// Returns the smallest id not in the list: with 0 and 2 taken it gives 1. Touches that ended this
// frame are still listed, so their ids are not reused until the next one.
int FreeFingerId() {
  for (int id = 0;; ++id) {
    const bool used = std::any_of(S().touches.begin(), S().touches.end(),
                                  [id](const Touch& t) { return t.fingerId == id; });
    if (!used) {
      return id;
    }
  }
}

// The touch fed by `source` that has not ended, or -1.
int FindLiveTouch(int64_t source) {
  // Ended touches stay listed until the next frame, so a match on the source alone is not enough.
  State& s = S();
  for (size_t i = 0; i < s.touches.size(); ++i) {
    const TouchPhase phase = s.touches[i].phase;
    if (s.slots[i].source == source && phase != TouchPhase::Ended &&
        phase != TouchPhase::Canceled) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Drops what lasted one frame and keeps what is held. It has to run before any event of the new
// frame is applied, or it would wipe that event's changes.
void BeginFrame() {
  State& s = S();
  s.key_down.reset();
  s.key_up.reset();
  s.key_changed.reset();
  s.mouse_down.reset();
  s.mouse_up.reset();
  s.mouse_changed.reset();
  s.mouse_delta = Vector2::Zero();
  s.scroll = Vector2::Zero();
  s.key_events.clear();
  s.text.clear();
  s.changes.clear();
  s.active.clear();
  s.pads_changed.clear();
  for (PadState& pad : s.pads) {
    pad.down.reset();
    pad.up.reset();
    pad.changed.reset();
  }

  // Closes the gaps in place. kept never runs ahead of i, so an entry is read before it can be
  // overwritten.
  size_t kept = 0;
  for (size_t i = 0; i < s.touches.size(); ++i) {
    const TouchPhase phase = s.touches[i].phase;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
      // The primary finger is released only now, so primaryTouchIndex still finds the touch during
      // the frame in which it ended.
      if (s.touches[i].fingerId == s.primary_finger) {
        s.primary_finger = -1;
      }
      continue;
    }
    s.touches[kept] = s.touches[i];
    // A finger that sends nothing this frame reads as Stationary; later events may turn that into
    // Moved, Ended or Canceled.
    s.touches[kept].phase = TouchPhase::Stationary;
    s.touches[kept].deltaPosition = Vector2::Zero();
    s.slots[kept] = {s.slots[i].source, false};
    ++kept;
  }
  s.touches.resize(kept);
  s.slots.resize(kept);
}

// Each Apply* returns false when the event must wait for the next frame
// because the same control already changed in this one.
bool ApplyTouch(int64_t source, TouchPhase phase, Vector2 position, bool from_mouse) {
  State& s = S();
  const int index = FindLiveTouch(source);
  if (phase == TouchPhase::Began) {
    if (index >= 0) {
      return true;  // already down
    }
    // The finger was lifted in this same frame. A new touch now would give one finger two entries,
    // so the press waits until BeginFrame has removed the old one.
    const bool ended_this_frame = std::any_of(
        s.slots.begin(), s.slots.end(),
        [source](const TouchSlot& slot) { return slot.source == source && slot.changed; });
    if (ended_this_frame) {
      return false;
    }
    // Worked out before the new touch is added, which would otherwise count as a live one itself.
    const bool first_down = std::none_of(s.touches.begin(), s.touches.end(), [](const Touch& t) {
      return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    });
    s.touches.push_back({FreeFingerId(), position, Vector2::Zero(), TouchPhase::Began});
    if (first_down) {
      s.primary_finger = s.touches.back().fingerId;
    }
    s.slots.push_back({source, true});
    // A touch made from the mouse must not report the touchscreen as active.
    if (!from_mouse) {
      NoteActive(Input::TouchscreenDevice());
    }
    return true;
  }
  if (index < 0) {
    return true;  // a move or release of a finger we never saw go down
  }
  Touch& touch = s.touches[index];
  // An end waits if the touch began in this frame, so a quick tap shows Began in one frame and
  // Ended in a later one. Moves do not wait.
  if (phase != TouchPhase::Moved && s.slots[index].changed) {
    return false;
  }
  // Moves within a frame add up: going from x 10 to 12 and then to 15 leaves a delta of 5.
  touch.deltaPosition += position - touch.position;
  touch.position = position;
  if (phase == TouchPhase::Moved) {
    // A touch that began in this frame keeps Began even if it has moved since.
    if (touch.phase == TouchPhase::Stationary) {
      touch.phase = TouchPhase::Moved;
    }
  } else {
    touch.phase = phase;
    s.slots[index].changed = true;
  }
  return true;
}

bool MouseDrivesTouch() {
  return S().mouse_as_touch && !S().touch_present;
}

void ApplyMouseMove(Vector2 position) {
  State& s = S();
  s.mouse_delta += position - s.mouse_position;
  s.mouse_position = position;
  // Tests for the running touch and not for the setting, so a drag goes on even if mouse-as-touch
  // is turned off halfway.
  if (FindLiveTouch(kMouseFinger) >= 0) {
    ApplyTouch(kMouseFinger, TouchPhase::Moved, position, true);
  }
}

bool ApplyMouseButton(const PendingEvent& e) {
  State& s = S();
  const size_t b = static_cast<size_t>(e.code);
  if (b >= kMouseCount) {
    return true;
  }
  // The second change of a button within a frame waits; otherwise a fast click would be down and
  // up at once.
  if (s.mouse_changed[b]) {
    return false;
  }
  const bool is_left = static_cast<MouseButton>(e.code) == MouseButton::Left;
  // Comes before any change to the mouse state: if the touch cannot end yet, the event is left
  // untouched and can be applied as a whole in the next frame.
  if (is_left && !e.down && !ApplyTouch(kMouseFinger, TouchPhase::Ended, e.position, true)) {
    return false;
  }
  // The button event brings its own position, so a click without a preceding move still lands in
  // the right place, and that distance counts in the mouse delta.
  ApplyMouseMove(e.position);
  // The button already is in this state, so only the position was news.
  if (e.down == s.mouse_held[b]) {
    return true;
  }
  s.mouse_held[b] = e.down;
  (e.down ? s.mouse_down : s.mouse_up)[b] = true;
  s.mouse_changed[b] = true;
  if (e.down) {
    NoteActive(Input::MouseDevice());
    // The touch starts after the move above, so it begins at the click with no delta.
    if (is_left && MouseDrivesTouch()) {
      ApplyTouch(kMouseFinger, TouchPhase::Began, e.position, true);
    }
  }
  return true;
}

bool ApplyKey(const PendingEvent& e) {
  State& s = S();
  const size_t k = static_cast<size_t>(e.code);
  // Codes outside the table are consumed without effect. A negative code becomes a huge number in
  // the cast and is caught here too.
  if (k == 0 || k >= kKeyCount) {
    return true;
  }
  const Key key = static_cast<Key>(e.code);
  // Repeats reach only the event list and only while the key is held. They set no down flag and do
  // not stop the queue.
  if (e.repeat) {
    if (s.key_held[k]) {
      s.key_events.push_back({key, true, true});
    }
    return true;
  }
  // Tested before the wait below, so an event that changes nothing is dropped instead of holding
  // up the queue.
  if (e.down == s.key_held[k]) {
    return true;
  }
  // With press and release of one key queued together, this frame applies the press and returns
  // false for the release, which follows in the next frame.
  if (s.key_changed[k]) {
    return false;
  }
  s.key_held[k] = e.down;
  (e.down ? s.key_down : s.key_up)[k] = true;
  s.key_changed[k] = true;
  s.key_events.push_back({key, e.down, false});
  if (e.down) {
    NoteActive(Input::KeyboardDevice());
  }
  return true;
}

// Ids are kept in a list of their own because a removed gamepad has no PadState left to carry a
// flag.
bool PadChangedThisFrame(int id) {
  const auto& changed = S().pads_changed;
  return std::find(changed.begin(), changed.end(), id) != changed.end();
}

bool ApplyPadAdded(const PendingEvent& e) {
  State& s = S();
  // A second add for a connected id is dropped, and the first name and type stay.
  if (FindPad(e.pad) != nullptr) {
    return true;
  }
  // A gamepad that was unplugged in this frame comes back in the next, so each frame reports at
  // most one change for an id.
  if (PadChangedThisFrame(e.pad)) {
    return false;
  }
  PadState pad;
  pad.info = {e.pad, e.text, e.pad_type};
  s.pads.push_back(pad);
  s.pad_infos.push_back(pad.info);
  s.pads_changed.push_back(e.pad);
  s.changes.push_back({Input::GamepadDevice(pad.info), true});
  return true;
}

bool ApplyPadRemoved(const PendingEvent& e) {
  State& s = S();
  PadState* pad = FindPad(e.pad);
  if (pad == nullptr) {
    return true;
  }
  if (PadChangedThisFrame(e.pad)) {
    return false;
  }
  // The device record is built first: pad points into the vector that is shortened below.
  s.changes.push_back({Input::GamepadDevice(pad->info), false});
  s.pads_changed.push_back(e.pad);
  // The distance from the start of the storage turns the pointer into an index.
  s.pads.erase(s.pads.begin() + (pad - s.pads.data()));
  s.pad_infos.erase(std::remove_if(s.pad_infos.begin(), s.pad_infos.end(),
                                   [&](const GamepadInfo& info) { return info.id == e.pad; }),
                    s.pad_infos.end());
  return true;
}

bool ApplyPadButton(const PendingEvent& e) {
  PadState* pad = FindPad(e.pad);
  const size_t b = static_cast<size_t>(e.code);
  // Unknown gamepads, codes out of range and events without a change are consumed without effect.
  if (pad == nullptr || b >= kButtonCount || e.down == pad->held[b]) {
    return true;
  }
  if (pad->changed[b]) {
    return false;
  }
  pad->held[b] = e.down;
  (e.down ? pad->down : pad->up)[b] = true;
  pad->changed[b] = true;
  if (e.down) {
    NoteActive(Input::GamepadDevice(pad->info));
  }
  return true;
}

// Axis values never wait, so of several in one frame the last one counts.
void ApplyPadAxis(const PendingEvent& e) {
  PadState* pad = FindPad(e.pad);
  const size_t a = static_cast<size_t>(e.code);
  if (pad == nullptr || a >= kAxisCount) {
    return;
  }
  const GamepadAxis axis = static_cast<GamepadAxis>(e.code);
  // Taken before the new value is stored, to tell a control that crosses the threshold from one
  // already past it. A stick held over therefore reports activity once and not with each event.
  const float before = Actuation(*pad, axis);
  const bool trigger = axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger;
  // Triggers run from 0 to 1, stick axes from -1 to 1.
  pad->axes[a] = std::clamp(e.value, trigger ? 0.0f : -1.0f, 1.0f);
  // The threshold applies after the dead zone: with the default limits a trigger has to reach
  // about 0.525 in raw terms.
  if (before < kActivityThreshold && Actuation(*pad, axis) >= kActivityThreshold) {
    NoteActive(Input::GamepadDevice(pad->info));
  }
}

bool ApplyReleaseAll() {
  State& s = S();
  // Waits until nothing has changed in the frame yet, so a key pressed just before is seen as down
  // for one frame before it is released.
  bool changed = s.key_changed.any() || s.mouse_changed.any();
  for (const PadState& pad : s.pads) {
    changed = changed || pad.changed.any();
  }
  for (const TouchSlot& slot : s.slots) {
    changed = changed || slot.changed;
  }
  if (changed) {
    return false;
  }
  // The up and changed flags are copied from held, so held may be cleared only afterwards. Keys
  // released here show in GetKeyUp but add nothing to keyEvents.
  s.key_up |= s.key_held;
  s.key_changed |= s.key_held;
  s.key_held.reset();
  s.mouse_up |= s.mouse_held;
  s.mouse_changed |= s.mouse_held;
  s.mouse_held.reset();
  for (PadState& pad : s.pads) {
    pad.up |= pad.held;
    pad.changed |= pad.held;
    pad.held.reset();
  }
  for (size_t i = 0; i < s.touches.size(); ++i) {
    // No touch in the list can have ended already: an end in this frame would have stopped the
    // call above, and BeginFrame has removed the older ones.
    s.touches[i].phase = TouchPhase::Canceled;
    s.slots[i].changed = true;
  }
  return true;
}

// Returns true when the event is used up, even if it had no effect, and false when Update has to
// stop and keep it.
bool Apply(const PendingEvent& e) {
  switch (e.type) {
    case PendingEvent::Type::Touch:
      return ApplyTouch(e.finger, e.phase, e.position, false);
    case PendingEvent::Type::MouseMove:
      ApplyMouseMove(e.position);
      return true;
    case PendingEvent::Type::MouseButton:
      return ApplyMouseButton(e);
    case PendingEvent::Type::Scroll:
      S().scroll += e.position;
      // A scroll event of zero length is not a sign that the mouse is in use.
      if (e.position.SqrMagnitude() > 0.0f) {
        NoteActive(Input::MouseDevice());
      }
      return true;
    case PendingEvent::Type::Key:
      return ApplyKey(e);
    case PendingEvent::Type::Text:
      // Text never waits by itself, but it stays behind any event that does, so its order relative
      // to the key events is kept.
      S().text.push_back(e.text);
      return true;
    case PendingEvent::Type::PadAdded:
      return ApplyPadAdded(e);
    case PendingEvent::Type::PadRemoved:
      return ApplyPadRemoved(e);
    case PendingEvent::Type::PadButton:
      return ApplyPadButton(e);
    case PendingEvent::Type::PadAxis:
      ApplyPadAxis(e);
      return true;
    case PendingEvent::Type::ReleaseAll:
      return ApplyReleaseAll();
  }
  return true;
}

void Queue(PendingEvent e) {
  S().queue.push_back(std::move(e));
}

// The getters test this before they index the bitsets, whose subscript operator does no range
// check.
bool ValidKey(Key key) {
  return key != Key::None && Index(key) < kKeyCount;
}

}  // namespace

// --- Input ---------------------------------------------------------------

int Input::touchCount() {
  // Includes touches that ended or were canceled in this frame; the next Update removes them.
  return static_cast<int>(S().touches.size());
}

Touch Input::GetTouch(int index) {
  // An index out of range yields a default Touch instead of reading past the list.
  if (index < 0 || index >= touchCount()) {
    return Touch{};
  }
  return S().touches[index];
}

const std::vector<Touch>& Input::touches() {
  return S().touches;
}

// Returns a position in touches(), not a finger id, and -1 when the primary finger is gone, even
// if other fingers are still down.
int Input::primaryTouchIndex() {
  const State& s = S();
  for (size_t i = 0; i < s.touches.size(); ++i) {
    if (s.touches[i].fingerId == s.primary_finger) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool Input::touchSupported() {
  return S().touch_present;
}

bool Input::mouseAsTouch() {
  return S().mouse_as_touch;
}

// Takes effect with the next press of the left button; a touch already driven by the mouse carries
// on until release.
void Input::SetMouseAsTouch(bool enabled) {
  S().mouse_as_touch = enabled;
}

Vector2 Input::mousePosition() {
  return S().mouse_position;
}

Vector2 Input::mouseDelta() {
  return S().mouse_delta;
}

Vector2 Input::mouseScrollDelta() {
  return S().scroll;
}

bool Input::GetMouseButton(MouseButton button) {
  // The range test comes first, so a value of Count or above never reaches the bitset.
  return button < MouseButton::Count && S().mouse_held[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonDown(MouseButton button) {
  return button < MouseButton::Count && S().mouse_down[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonUp(MouseButton button) {
  return button < MouseButton::Count && S().mouse_up[static_cast<size_t>(button)];
}

bool Input::GetKey(Key key) {
  return ValidKey(key) && S().key_held[Index(key)];
}

bool Input::GetKeyDown(Key key) {
  return ValidKey(key) && S().key_down[Index(key)];
}

bool Input::GetKeyUp(Key key) {
  return ValidKey(key) && S().key_up[Index(key)];
}

bool Input::anyKey() {
  return S().key_held.any();
}

bool Input::anyKeyDown() {
  return S().key_down.any();
}

const std::vector<KeyEvent>& Input::keyEvents() {
  return S().key_events;
}

const std::vector<std::string>& Input::textEvents() {
  return S().text;
}

// Joins all text pieces of the frame in the order they arrived.
std::string Input::inputString() {
  std::string joined;
  for (const std::string& part : S().text) {
    joined += part;
  }
  return joined;
}

const std::vector<GamepadInfo>& Input::gamepads() {
  return S().pad_infos;
}

// The pointer leads into the list of gamepads, so do not keep it across an Update. Null means that
// the id is not connected.
const GamepadInfo* Input::FindGamepad(int id) {
  const PadState* pad = FindPad(id);
  return pad != nullptr ? &pad->info : nullptr;
}

bool Input::isGamepadConnected() {
  return !S().pads.empty();
}

bool Input::GetButton(int pad_id, GamepadButton button) {
  // An id that is not connected reads as a button not pressed, so callers need no check of their
  // own.
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr && button < GamepadButton::Count && pad->held[static_cast<size_t>(button)];
}

bool Input::GetButtonDown(int pad_id, GamepadButton button) {
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr && button < GamepadButton::Count && pad->down[static_cast<size_t>(button)];
}

bool Input::GetButtonUp(int pad_id, GamepadButton button) {
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr && button < GamepadButton::Count && pad->up[static_cast<size_t>(button)];
}

float Input::GetAxis(int pad_id, GamepadAxis axis) {
  // An unknown gamepad reads as centred, the same as an untouched axis.
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr ? AxisValue(*pad, axis) : 0.0f;
}

Vector2 Input::GetLeftStick(int pad_id) {
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr ? StickValue(*pad, GamepadAxis::LeftX) : Vector2::Zero();
}

Vector2 Input::GetRightStick(int pad_id) {
  const PadState* pad = FindPad(pad_id);
  return pad != nullptr ? StickValue(*pad, GamepadAxis::RightX) : Vector2::Zero();
}

void Input::SetDeadzone(float min, float max) {
  // The lower limit is stored first because the upper one is clamped against it. SetDeadzone(0.6,
  // 0.4) ends as 0.6 and 0.6, which Deadzone treats as a switch.
  S().deadzone_min = std::clamp(min, 0.0f, 1.0f);
  S().deadzone_max = std::clamp(max, S().deadzone_min, 1.0f);
}

float Input::deadzoneMin() {
  return S().deadzone_min;
}

float Input::deadzoneMax() {
  return S().deadzone_max;
}

const std::vector<DeviceChange>& Input::deviceChanges() {
  return S().changes;
}

// Lists devices in the order of their activity, with repeats, so the last entry is the one used
// most recently in this frame.
const std::vector<InputDevice>& Input::activeDevices() {
  return S().active;
}

InputDevice Input::KeyboardDevice() {
  return {DeviceKind::Keyboard, 0, "Keyboard", "Keyboard", "Keyboard"};
}

InputDevice Input::MouseDevice() {
  return {DeviceKind::Mouse, 0, "Mouse", "Mouse", "Mouse"};
}

InputDevice Input::TouchscreenDevice() {
  return {DeviceKind::Touchscreen, 0, "Touchscreen", "Touch", "Touchscreen"};
}

InputDevice Input::GamepadDevice(const GamepadInfo& pad) {
  // Holds for Generic and for any type without a case below.
  std::string_view short_name = "Gamepad";
  switch (pad.type) {
    case GamepadType::Xbox:
      short_name = "Xbox";
      break;
    case GamepadType::PlayStation4:
      short_name = "PS4";
      break;
    case GamepadType::PlayStation5:
      short_name = "PS5";
      break;
    case GamepadType::SwitchPro:
      short_name = "Switch";
      break;
    case GamepadType::Android:
      short_name = "Android";
      break;
    case GamepadType::IOS:
      short_name = "iOS";
      break;
    case GamepadType::Generic:
      break;
  }
  return {DeviceKind::Gamepad, pad.id, std::string(GamepadLayoutName(pad.type)),
          std::string(short_name), pad.name};
}

void Input::StartTextInput(Rect pixel_rect) {
  State& s = S();
  // A second start is ignored together with its rectangle; to move the field, stop first and start
  // again.
  if (s.text_active) {
    return;
  }
  // The flag is set before the handler runs, so a handler that calls StartTextInput again returns
  // at once.
  s.text_active = true;
  if (s.text_handler) {
    s.text_handler(true, pixel_rect);
  }
}

void Input::StopTextInput() {
  State& s = S();
  // The handler hears of a stop only after a start, so its calls come in pairs.
  if (!s.text_active) {
    return;
  }
  s.text_active = false;
  if (s.text_handler) {
    s.text_handler(false, Rect{});
  }
}

bool Input::isTextInputActive() {
  return S().text_active;
}

void Input::Update() {
  // Call Update once per frame, before reading any input: this line ends the old frame's presses
  // and releases even if no new event is queued.
  BeginFrame();
  State& s = S();
  size_t applied = 0;
  // Stops at the first event that has to wait and does not skip ahead, since later events may
  // depend on it, as a button does on its gamepad being added.
  while (applied < s.queue.size() && Apply(s.queue[applied])) {
    ++applied;
  }
  // Removes only what was applied. The waiting event is now at the front and is the first one
  // tried in the next frame.
  s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(applied));
}

void Input::Reset() {
  // The handler is set aside because the assignment below replaces the whole state, including
  // queued events, gamepads, dead zones and the touchscreen flag.
  std::function<void(bool, Rect)> handler = std::move(S().text_handler);
  S() = State{};
  S().text_handler = std::move(handler);
}

// --- InputEvents ---------------------------------------------------------

void InputEvents::InjectTouch(int64_t finger, TouchPhase phase, Vector2 position) {
  // Stationary is a phase BeginFrame assigns by itself, not an event. The reserved finger is
  // refused so that no real finger can take over the mouse's touch.
  if (phase == TouchPhase::Stationary || finger == kMouseFinger) {
    return;
  }
  PendingEvent e;
  e.type = PendingEvent::Type::Touch;
  e.finger = finger;
  e.phase = phase;
  e.position = position;
  Queue(std::move(e));
}

void InputEvents::InjectMouseMove(Vector2 position) {
  PendingEvent e;
  e.type = PendingEvent::Type::MouseMove;
  e.position = position;
  Queue(std::move(e));
}

void InputEvents::InjectMouseButton(MouseButton button, bool down, Vector2 position) {
  PendingEvent e;
  e.type = PendingEvent::Type::MouseButton;
  e.code = static_cast<int>(button);
  e.down = down;
  e.position = position;
  Queue(std::move(e));
}

void InputEvents::InjectScroll(Vector2 steps) {
  PendingEvent e;
  e.type = PendingEvent::Type::Scroll;
  // The steps travel in the position field, and Apply adds them to the frame's scroll.
  e.position = steps;
  Queue(std::move(e));
}

void InputEvents::InjectKey(Key key, bool down, bool repeat) {
  PendingEvent e;
  e.type = PendingEvent::Type::Key;
  e.code = static_cast<int>(key);
  e.down = down;
  e.repeat = repeat;
  Queue(std::move(e));
}

void InputEvents::InjectText(std::string utf8) {
  // Empty text would only add an empty entry to textEvents.
  if (utf8.empty()) {
    return;
  }
  PendingEvent e;
  e.type = PendingEvent::Type::Text;
  e.text = std::move(utf8);
  Queue(std::move(e));
}

void InputEvents::InjectPadAdded(int pad_id, std::string name, GamepadType type) {
  PendingEvent e;
  e.type = PendingEvent::Type::PadAdded;
  e.pad = pad_id;
  // The text field carries the name until ApplyPadAdded copies it into the gamepad's info.
  e.text = std::move(name);
  e.pad_type = type;
  Queue(std::move(e));
}

void InputEvents::InjectPadRemoved(int pad_id) {
  PendingEvent e;
  e.type = PendingEvent::Type::PadRemoved;
  e.pad = pad_id;
  Queue(std::move(e));
}

void InputEvents::InjectPadButton(int pad_id, GamepadButton button, bool down) {
  PendingEvent e;
  e.type = PendingEvent::Type::PadButton;
  e.pad = pad_id;
  e.code = static_cast<int>(button);
  e.down = down;
  Queue(std::move(e));
}

void InputEvents::InjectPadAxis(int pad_id, GamepadAxis axis, float value) {
  PendingEvent e;
  e.type = PendingEvent::Type::PadAxis;
  e.pad = pad_id;
  e.code = static_cast<int>(axis);
  e.value = value;
  Queue(std::move(e));
}

void InputEvents::InjectStick(int pad_id, bool right_stick, Vector2 value) {
  // The two halves are separate events. Axis events never stop the queue, so once X is applied, Y
  // follows in the same Update.
  InjectPadAxis(pad_id, right_stick ? GamepadAxis::RightX : GamepadAxis::LeftX, value.x);
  InjectPadAxis(pad_id, right_stick ? GamepadAxis::RightY : GamepadAxis::LeftY, value.y);
}

// Queued like any other event, so presses injected before it are still applied first.
void InputEvents::InjectReleaseAll() {
  PendingEvent e;
  e.type = PendingEvent::Type::ReleaseAll;
  Queue(std::move(e));
}

// Acts at once and not through the queue, so mouse presses still waiting there are already judged
// by the new setting.
void InputEvents::SetTouchScreenPresent(bool present) {
  S().touch_present = present;
}

// Also acts at once. A handler installed while text input is active is not told so and gets its
// first call at the next stop.
void InputEvents::SetTextInputHandler(std::function<void(bool active, Rect pixel_rect)> handler) {
  S().text_handler = std::move(handler);
}

// Right after an Update this is the number of events held over for the next frame.
size_t InputEvents::pendingCount() {
  return S().queue.size();
}

// --- names -----------------------------------------------------------------

namespace {

// The order of the table matters: KeyName takes the first entry for a key, so a canonical name has
// to stand before its aliases.
struct KeyNameEntry {
  Key key;
  std::string_view name;
};

// Canonical names first; later entries for the same key are aliases.
constexpr KeyNameEntry kKeyNames[] = {
    {Key::A, "a"},
    {Key::B, "b"},
    {Key::C, "c"},
    {Key::D, "d"},
    {Key::E, "e"},
    {Key::F, "f"},
    {Key::G, "g"},
    {Key::H, "h"},
    {Key::I, "i"},
    {Key::J, "j"},
    {Key::K, "k"},
    {Key::L, "l"},
    {Key::M, "m"},
    {Key::N, "n"},
    {Key::O, "o"},
    {Key::P, "p"},
    {Key::Q, "q"},
    {Key::R, "r"},
    {Key::S, "s"},
    {Key::T, "t"},
    {Key::U, "u"},
    {Key::V, "v"},
    {Key::W, "w"},
    {Key::X, "x"},
    {Key::Y, "y"},
    {Key::Z, "z"},
    {Key::Digit0, "0"},
    {Key::Digit1, "1"},
    {Key::Digit2, "2"},
    {Key::Digit3, "3"},
    {Key::Digit4, "4"},
    {Key::Digit5, "5"},
    {Key::Digit6, "6"},
    {Key::Digit7, "7"},
    {Key::Digit8, "8"},
    {Key::Digit9, "9"},
    {Key::UpArrow, "upArrow"},
    {Key::DownArrow, "downArrow"},
    {Key::LeftArrow, "leftArrow"},
    {Key::RightArrow, "rightArrow"},
    {Key::Escape, "escape"},
    {Key::Enter, "enter"},
    {Key::NumpadEnter, "numpadEnter"},
    {Key::Space, "space"},
    {Key::Backspace, "backspace"},
    {Key::Tab, "tab"},
    {Key::Delete, "delete"},
    {Key::Insert, "insert"},
    {Key::Home, "home"},
    {Key::End, "end"},
    {Key::PageUp, "pageUp"},
    {Key::PageDown, "pageDown"},
    {Key::LeftShift, "leftShift"},
    {Key::RightShift, "rightShift"},
    {Key::LeftCtrl, "leftCtrl"},
    {Key::RightCtrl, "rightCtrl"},
    {Key::LeftAlt, "leftAlt"},
    {Key::RightAlt, "rightAlt"},
    {Key::F1, "f1"},
    {Key::F2, "f2"},
    {Key::F3, "f3"},
    {Key::F4, "f4"},
    {Key::F5, "f5"},
    {Key::F6, "f6"},
    {Key::F7, "f7"},
    {Key::F8, "f8"},
    {Key::F9, "f9"},
    {Key::F10, "f10"},
    {Key::F11, "f11"},
    {Key::F12, "f12"},
    {Key::Backquote, "backquote"},
    {Key::Minus, "minus"},
    {Key::Equals, "equals"},
    {Key::LeftBracket, "leftBracket"},
    {Key::RightBracket, "rightBracket"},
    {Key::Backslash, "backslash"},
    {Key::Semicolon, "semicolon"},
    {Key::Quote, "quote"},
    {Key::Comma, "comma"},
    {Key::Period, "period"},
    {Key::Slash, "slash"},
    {Key::AndroidBack, "acBack"},
    // aliases
    {Key::UpArrow, "up"},
    {Key::DownArrow, "down"},
    {Key::LeftArrow, "left"},
    {Key::RightArrow, "right"},
    {Key::Escape, "esc"},
    {Key::Enter, "return"},
    {Key::Digit0, "digit0"},
    {Key::Digit1, "digit1"},
    {Key::Digit2, "digit2"},
    {Key::Digit3, "digit3"},
    {Key::Digit4, "digit4"},
    {Key::Digit5, "digit5"},
    {Key::Digit6, "digit6"},
    {Key::Digit7, "digit7"},
    {Key::Digit8, "digit8"},
    {Key::Digit9, "digit9"},
};

// Follows the same rule as the key table, with the first entry for a button giving its canonical
// name.
struct ButtonNameEntry {
  GamepadButton button;
  std::string_view name;
};

constexpr ButtonNameEntry kButtonNames[] = {
    {GamepadButton::South, "buttonSouth"},
    {GamepadButton::East, "buttonEast"},
    {GamepadButton::West, "buttonWest"},
    {GamepadButton::North, "buttonNorth"},
    {GamepadButton::Back, "select"},
    {GamepadButton::Start, "start"},
    {GamepadButton::Guide, "guide"},
    {GamepadButton::LeftShoulder, "leftShoulder"},
    {GamepadButton::RightShoulder, "rightShoulder"},
    {GamepadButton::DPadUp, "dpad/up"},
    {GamepadButton::DPadDown, "dpad/down"},
    {GamepadButton::DPadLeft, "dpad/left"},
    {GamepadButton::DPadRight, "dpad/right"},
    {GamepadButton::LeftStick, "leftStickPress"},
    {GamepadButton::RightStick, "rightStickPress"},
    // aliases: the enum names
    {GamepadButton::South, "south"},
    {GamepadButton::East, "east"},
    {GamepadButton::West, "west"},
    {GamepadButton::North, "north"},
    {GamepadButton::Back, "back"},
    {GamepadButton::DPadUp, "dpadUp"},
    {GamepadButton::DPadDown, "dpadDown"},
    {GamepadButton::DPadLeft, "dpadLeft"},
    {GamepadButton::DPadRight, "dpadRight"},
    {GamepadButton::LeftStick, "leftStick"},
    {GamepadButton::RightStick, "rightStick"},
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, as std::equal reads as many characters from b as a has. The
  // casts are needed because std::tolower is undefined for negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Returns the canonical name only: Key::Enter gives "enter" and not its alias "return". A key
// without an entry gives "none", which KeyFromName does not accept.
std::string_view KeyName(Key key) {
  for (const KeyNameEntry& entry : kKeyNames) {
    if (entry.key == key) {
      return entry.name;
    }
  }
  return "none";
}

// Accepts canonical names and aliases in any case, so "ESC" and "escape" both give Key::Escape.
std::optional<Key> KeyFromName(std::string_view name) {
  for (const KeyNameEntry& entry : kKeyNames) {
    if (EqualsIgnoreCase(entry.name, name)) {
      return entry.key;
    }
  }
  return std::nullopt;
}

// The returned view refers to a string literal and stays valid for the whole run.
std::string_view GamepadButtonName(GamepadButton button) {
  for (const ButtonNameEntry& entry : kButtonNames) {
    if (entry.button == button) {
      return entry.name;
    }
  }
  return "none";
}

// Both spellings of a button work: "dpad/up" and "dpadUp" give the same result.
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
  for (const ButtonNameEntry& entry : kButtonNames) {
    if (EqualsIgnoreCase(entry.name, name)) {
      return entry.button;
    }
  }
  return std::nullopt;
}

std::string_view GamepadLayoutName(GamepadType type) {
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // type; Generic falls through to the common name.
  switch (type) {
    case GamepadType::Xbox:
      return "XboxGamepad";
    case GamepadType::PlayStation4:
      return "DualShock4Gamepad";
    case GamepadType::PlayStation5:
      return "DualSenseGamepad";
    case GamepadType::SwitchPro:
      return "SwitchProControllerGamepad";
    case GamepadType::Android:
      return "AndroidGamepad";
    case GamepadType::IOS:
      return "iOSGameController";
    case GamepadType::Generic:
      break;
  }
  return "Gamepad";
}

}  // namespace Engine
