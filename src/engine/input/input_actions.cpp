/*
 * Turns the frame's device state from Input into action values and started, performed and canceled
 * callbacks. InputActionAsset::UpdateAll updates each live asset: it first matches lost and
 * returned gamepads, then picks the control scheme, and after that evaluates the actions of the
 * enabled maps. An action takes its strongest binding, compares it with its stored state and fires
 * callbacks on the change. Those read Input, so Input::Update has to run earlier in the frame.
 * Callbacks run in the middle of these loops and may enable or disable maps, so the code rechecks
 * its state after them.
 */
#include "engine/input/input_actions.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input_controls.h"

namespace Engine {
namespace {

// Live assets in creation order; a destroyed asset leaves a null slot that
// the next UpdateAll removes.
std::vector<InputActionAsset*>& Registry() {
  // Being a function-local static, the list is built on first use, so an asset that is itself a
  // static object can register during its construction.
  static std::vector<InputActionAsset*> assets;
  return assets;
}

InputDevice DeviceOf(DeviceKind kind, int pad) {
  switch (kind) {
    case DeviceKind::Keyboard:
      return Input::KeyboardDevice();
    case DeviceKind::Mouse:
      return Input::MouseDevice();
    case DeviceKind::Touchscreen:
      return Input::TouchscreenDevice();
    case DeviceKind::Gamepad:
      break;
  }
  if (const GamepadInfo* info = Input::FindGamepad(pad)) {
    return Input::GamepadDevice(*info);
  }
  // The pad may already be unplugged when its action is canceled. The handler then still gets a
  // gamepad device carrying the old id.
  return Input::GamepadDevice({pad, "", GamepadType::Generic});
}

// Runs a handler; a failing handler is logged and does not stop the frame.
template <class Handler, class... Args>
void SafeCall(const Handler& handler, std::string_view what, const Args&... args) {
  if (!handler) {
    return;
  }
  // Nothing may escape from here: an exception would leave the asset marked as evaluating and skip
  // the remaining actions.
  try {
    handler(args...);
  } catch (const std::exception& e) {
    Log::Error("input handler " + std::string(what) + " failed: " + e.what());
  } catch (...) {
    Log::Error("input handler " + std::string(what) + " failed");
  }
}

}  // namespace

// --- InputAction -------------------------------------------------------------

struct InputAction::Reading {
  ControlReading control;
  Vector2 attached;
  int binding = -1;
};

InputAction::InputAction(InputActionMap* map, std::string name, InputActionType type)
    : mMap(map), mName(std::move(name)), mType(type) {}

InputAction::~InputAction() = default;

bool InputAction::enabled() const {
  return mMap != nullptr && mMap->enabled();
}

template <>
bool InputAction::ReadValue<bool>() const {
  // A held button that is blocked after its map was enabled reads false here, since blocking keeps
  // mActuated unset.
  return mActuated;
}

template <>
float InputAction::ReadValue<float>() const {
  // A button reports how far its control is pressed, capped at 1, because mValue may hold an
  // attached position instead. For a Value2D action this is the length of the vector, so (0.6,
  // 0.8) reads 1.
  return mType == InputActionType::Button ? mActuation : mValue.Magnitude();
}

template <>
Vector2 InputAction::ReadValue<Vector2>() const {
  return mValue;
}

bool InputAction::WasPressedThisFrame() const {
  // A negative frame number never counts as a press. Disabling the map does not clear
  // mPressedFrame, so a press stays visible for the rest of its frame.
  return mPressedFrame >= 0 && mPressedFrame == Time::frameCount();
}

bool InputAction::WasReleasedThisFrame() const {
  return mReleasedFrame >= 0 && mReleasedFrame == Time::frameCount();
}

size_t InputAction::bindingCount() const {
  return mBindings.size();
}

// Picks the binding with the largest magnitude. The strict comparison lets the earlier binding win
// a tie, and with no binding above the initial magnitude the index stays -1. The winner's attached
// control, such as a pointer position, is read as well.
InputAction::Reading InputAction::Read() const {
  Reading best;
  for (size_t i = 0; i < mBindings.size(); ++i) {
    ControlReading r = mBindings[i].Read();
    if (r.magnitude > best.control.magnitude) {
      best.control = r;
      best.binding = static_cast<int>(i);
    }
  }
  if (best.binding >= 0 && mBindings[best.binding].value) {
    best.attached = ReadControl(*mBindings[best.binding].value).value;
  }
  return best;
}

// Compares this frame's reading with mActuated and takes one of three ways: new press, release, or
// refresh while held. A button counts as pressed from kPressPoint on, other types from any
// magnitude above zero.
void InputAction::Evaluate(int64_t frame) {
  const Reading r = Read();
  const bool now = mType == InputActionType::Button ? r.control.magnitude >= kPressPoint
                                                    : r.control.magnitude > 0.0f;

  // A button held when its map was enabled waits for its release, unless
  // it went down this very frame before the map was enabled.
  if (mGate != Gate::Open) {
    // The gate is used up by the first evaluation after enabling. Example: a press fires an action
    // whose handler enables a second map bound to the same button. That map was enabled during
    // evaluation, so its gate is BlockHeld and the same press does not fire there too.
    const Gate gate = mGate;
    mGate = Gate::Open;
    if (now && mType == InputActionType::Button &&
        (gate == Gate::BlockHeld || !r.control.wentDown)) {
      mBlocked = true;
    }
  }
  if (mBlocked) {
    if (now) {
      return;
    }
    // The control is up and mActuated is still false, so none of the branches below run: the
    // blocked hold ends without a canceled callback.
    mBlocked = false;
  }

  if (!mActuated && now) {
    ApplyPressed(r, frame);
  } else if (mActuated && !now) {
    ApplyReleased(frame);
  } else if (mActuated) {
    // Frame -1 marks a refresh: value and driving binding are updated, but started does not fire
    // again and mPressedFrame stays as it is.
    ApplyPressed(r, -1);
  }
}

// Stores the reading; on a new press (`frame` >= 0) also runs started and
// performed. A value2d action that is already active reports performed when
// its value changed. Returns false when a callback disabled the map.
bool InputAction::ApplyPressed(const Reading& r, int64_t frame) {
  const Vector2 before = mValue;
  // Value2D takes the control's vector. Other types take the attached control if the binding has
  // one, else the magnitude in x: a trigger at 0.7 gives (0.7, 0).
  const Vector2 value = mType == InputActionType::Value2D ? r.control.value
                        : r.binding >= 0 && mBindings[r.binding].value
                            ? r.attached
                            : Vector2{r.control.magnitude, 0.0f};
  mValue = value;
  mActuation = std::min(r.control.magnitude, 1.0f);
  // The driver is remembered because a later release has no pressed binding to ask: ApplyReleased
  // uses it to find the attached control, and Fire to name the device.
  mDriver = r.binding;
  mDriverKind = r.control.kind;
  mDriverPad = r.control.pad;

  if (frame < 0) {
    if (mType == InputActionType::Value2D && !(before == value)) {
      Fire(performed, InputActionPhase::Performed);
    }
    return enabled();
  }
  mActuated = true;
  mPressedFrame = frame;
  Fire(started, InputActionPhase::Started);
  // The started handler may have disabled the map, which has already fired canceled. If it also
  // enabled the map again, enabled() is true but mActuated is false, so both are checked before
  // performed fires.
  if (!enabled() || !mActuated) {
    return false;
  }
  Fire(performed, InputActionPhase::Performed);
  return enabled();
}

void InputAction::ApplyReleased(int64_t frame) {
  // A button keeps its attached value (where the pointer was let go).
  const bool keeps_value =
      mType == InputActionType::Button && mDriver >= 0 && mBindings[mDriver].value;
  if (keeps_value) {
    mValue = ReadControl(*mBindings[mDriver].value).value;
  } else {
    mValue = Vector2::Zero();
  }
  mActuation = 0.0f;
  mActuated = false;
  mReleasedFrame = frame;
  Fire(canceled, InputActionPhase::Canceled);
}

// Calls the action's own handler first, then the asset-wide one with the same context. The phase
// afterwards follows mActuated, which a handler may have changed by disabling the map.
void InputAction::Fire(const Callback& callback, InputActionPhase phase) {
  mPhase = phase;
  CallbackContext context;
  context.action = this;
  context.phase = phase;
  context.device = DeviceOf(mDriverKind, mDriverPad);
  SafeCall(callback, mName, context);
  if (InputActionAsset* asset = mMap != nullptr ? mMap->asset() : nullptr) {
    SafeCall(asset->onActionTriggered, mName, context);
  }
  mPhase = mActuated ? InputActionPhase::Performed : InputActionPhase::Waiting;
}

void InputAction::OnEnabled(bool during_evaluation) {
  // Outside evaluation, a button that went down this very frame may still fire. During evaluation
  // any held button must be released first.
  mGate = during_evaluation ? Gate::BlockHeld : Gate::BlockHeldUnlessNew;
  mBlocked = false;
  mActuated = false;
  mActuation = 0.0f;
  mValue = Vector2::Zero();
  mPhase = InputActionPhase::Waiting;
}

// An active action fires canceled so that its listeners can end what they started. mReleasedFrame
// is left alone, so WasReleasedThisFrame does not report this as a release.
void InputAction::OnDisabled() {
  mBlocked = false;
  mGate = Gate::Open;
  if (!mActuated) {
    return;
  }
  mActuated = false;
  mActuation = 0.0f;
  mValue = Vector2::Zero();
  Fire(canceled, InputActionPhase::Canceled);
}

// --- InputActionMap ------------------------------------------------------------

InputActionMap::InputActionMap(InputActionAsset* asset, std::string name)
    : mAsset(asset), mName(std::move(name)) {}

InputActionMap::~InputActionMap() = default;

void InputActionMap::Enable() {
  if (mEnabled) {
    return;
  }
  mEnabled = true;
  const bool during = mAsset != nullptr && mAsset->isEvaluating();
  for (const std::unique_ptr<InputAction>& action : mActions) {
    action->OnEnabled(during);
  }
}

void InputActionMap::Disable() {
  if (!mEnabled) {
    return;
  }
  // Cleared before the loop, so canceled handlers already see the map as disabled and a nested
  // Disable returns at once.
  mEnabled = false;
  for (const std::unique_ptr<InputAction>& action : mActions) {
    action->OnDisabled();
  }
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
  for (const std::unique_ptr<InputAction>& action : mActions) {
    if (action->name() == name) {
      return action.get();
    }
  }
  return nullptr;
}

InputAction& InputActionMap::AddAction(std::string name, InputActionType type) {
  // Actions are held by pointer, so the returned reference stays valid when the list grows.
  mActions.push_back(std::make_unique<InputAction>(this, std::move(name), type));
  return *mActions.back();
}

// --- InputActionAsset ------------------------------------------------------------

InputActionAsset::InputActionAsset() {
  Registry().push_back(this);
}

InputActionAsset::~InputActionAsset() {
  std::vector<InputActionAsset*>& registry = Registry();
  // Erasing here would shift later assets down one slot, and an UpdateAll loop in progress would
  // skip one of them.
  std::replace(registry.begin(), registry.end(), this, static_cast<InputActionAsset*>(nullptr));
}

void InputActionAsset::UpdateAll() {
  std::vector<InputActionAsset*>& registry = Registry();
  registry.erase(std::remove(registry.begin(), registry.end(), nullptr), registry.end());
  // Index loop: a callback may create or destroy assets.
  for (size_t i = 0; i < registry.size(); ++i) {
    if (InputActionAsset* asset = registry[i]) {
      asset->Update();
    }
  }
}

InputActionMap* InputActionAsset::FindMap(std::string_view name) const {
  for (const std::unique_ptr<InputActionMap>& map : mMaps) {
    if (map->name() == name) {
      return map.get();
    }
  }
  return nullptr;
}

// Accepts "map/action", split at the first slash, or a bare action name. A bare name is searched
// in enabled maps first and then in all: if two maps both have "Fire", the enabled one wins even
// when it was added later.
InputAction* InputActionAsset::FindAction(std::string_view path) const {
  const size_t slash = path.find('/');
  if (slash != std::string_view::npos) {
    InputActionMap* map = FindMap(path.substr(0, slash));
    return map != nullptr ? map->FindAction(path.substr(slash + 1)) : nullptr;
  }
  for (bool enabled_only : {true, false}) {
    for (const std::unique_ptr<InputActionMap>& map : mMaps) {
      if (enabled_only && !map->enabled()) {
        continue;
      }
      if (InputAction* action = map->FindAction(path)) {
        return action;
      }
    }
  }
  return nullptr;
}

void InputActionAsset::Enable() {
  for (const std::unique_ptr<InputActionMap>& map : mMaps) {
    map->Enable();
  }
}

void InputActionAsset::Disable() {
  for (const std::unique_ptr<InputActionMap>& map : mMaps) {
    map->Disable();
  }
}

InputActionMap& InputActionAsset::AddMap(std::string name) {
  mMaps.push_back(std::make_unique<InputActionMap>(this, std::move(name)));
  return *mMaps.back();
}

void InputActionAsset::AddControlScheme(ControlScheme scheme) {
  mSchemes.push_back(std::move(scheme));
}

void InputActionAsset::Update() {
  // Device changes come first so that a returned pad's new id is already in mCurrentPad when the
  // scheme check compares ids. Both steps run before mEvaluating is set, so a map enabled from
  // onControlsChanged can still react to the press that caused the switch.
  TrackDeviceChanges();
  TrackControlScheme();

  mEvaluating = true;
  const int64_t frame = Time::frameCount();
  for (size_t m = 0; m < mMaps.size(); ++m) {
    InputActionMap& map = *mMaps[m];
    // enabled() is tested before each action, so a handler that disables the map stops the rest of
    // it. Indexes are used because handlers may add maps or actions.
    for (size_t a = 0; a < map.actions().size() && map.enabled(); ++a) {
      map.actions()[a]->Evaluate(frame);
    }
  }
  mEvaluating = false;
}

void InputActionAsset::TrackDeviceChanges() {
  for (const DeviceChange& change : Input::deviceChanges()) {
    if (!change.added) {
      mLost.push_back(change.device);
      SafeCall(onDeviceLost, "onDeviceLost", change.device);
      continue;
    }
    if (mLost.empty()) {
      continue;
    }
    // A reconnected pad comes back under a new id; match it by its name.
    auto lost = std::find_if(mLost.begin(), mLost.end(), [&](const InputDevice& d) {
      return d.displayName == change.device.displayName;
    });
    if (lost == mLost.end()) {
      // With no matching name, the pad lost longest ago is taken as the returned one.
      lost = mLost.begin();
    }
    // If the lost pad was the current one, the new id replaces the old in mCurrentPad and
    // mDevices, and the scheme carries on without onControlsChanged.
    if (lost->id == mCurrentPad) {
      mCurrentPad = change.device.id;
      for (InputDevice& device : mDevices) {
        if (device.kind == DeviceKind::Gamepad && device.id == lost->id) {
          device = change.device;
        }
      }
    }
    mLost.erase(lost);
    SafeCall(onDeviceRegained, "onDeviceRegained", change.device);
  }
}

// The first scheme added that lists the kind wins, so the order of AddControlScheme calls matters
// when schemes share a device.
const ControlScheme* InputActionAsset::SchemeFor(DeviceKind kind) const {
  for (const ControlScheme& scheme : mSchemes) {
    if (std::find(scheme.devices.begin(), scheme.devices.end(), kind) != scheme.devices.end()) {
      return &scheme;
    }
  }
  return nullptr;
}

void InputActionAsset::TrackControlScheme() {
  const std::vector<InputDevice>& active = Input::activeDevices();
  if (!active.empty()) {
    // The last device actuated this frame decides. Going from keyboard to mouse within one scheme
    // changes nothing, but another gamepad id counts as a switch even under the same scheme.
    const InputDevice& device = active.back();
    const ControlScheme* scheme = SchemeFor(device.kind);
    const bool same = mSchemeChosen && scheme != nullptr && scheme->name == mCurrentScheme &&
                      (device.kind != DeviceKind::Gamepad || device.id == mCurrentPad);
    if (scheme != nullptr && !same) {
      SwitchScheme(*scheme, device);
      return;
    }
  }
  if (mSchemeChosen) {
    return;
  }

  // Nothing actuated yet: start with what is there.
  std::vector<InputDevice> candidates;
  if (!Input::gamepads().empty()) {
    candidates.push_back(Input::GamepadDevice(Input::gamepads().front()));
  }
  if (Input::touchSupported()) {
    candidates.push_back(Input::TouchscreenDevice());
  }
  candidates.push_back(Input::KeyboardDevice());
  candidates.push_back(Input::MouseDevice());
  for (const InputDevice& device : candidates) {
    if (const ControlScheme* scheme = SchemeFor(device.kind)) {
      SwitchScheme(*scheme, device);
      return;
    }
  }
  // No scheme fits the devices present. Marking the choice as made stops this search from
  // repeating each frame; a later actuated device can still select a scheme.
  mSchemeChosen = true;
}

// Lists the devices in the scheme's order, with the triggering device in its own slot. A gamepad
// slot that it does not fill gets the first connected pad, or is left out when there is none. All
// state is stored before the handler runs.
void InputActionAsset::SwitchScheme(const ControlScheme& scheme, const InputDevice& device) {
  mSchemeChosen = true;
  mCurrentScheme = scheme.name;
  mCurrentPad = device.kind == DeviceKind::Gamepad ? device.id : -1;
  mDevices.clear();
  for (DeviceKind kind : scheme.devices) {
    if (kind == device.kind) {
      mDevices.push_back(device);
    } else if (kind == DeviceKind::Gamepad) {
      if (!Input::gamepads().empty()) {
        mDevices.push_back(Input::GamepadDevice(Input::gamepads().front()));
      }
    } else {
      mDevices.push_back(DeviceOf(kind, 0));
    }
  }
  SafeCall(onControlsChanged, "onControlsChanged", mCurrentScheme, mDevices);
}

// Matches exact case, unlike the key and button name lookups: "keyboard" gives nullopt.
std::optional<DeviceKind> DeviceKindFromName(std::string_view name) {
  if (name == "Keyboard") {
    return DeviceKind::Keyboard;
  }
  if (name == "Mouse") {
    return DeviceKind::Mouse;
  }
  if (name == "Touchscreen") {
    return DeviceKind::Touchscreen;
  }
  if (name == "Gamepad") {
    return DeviceKind::Gamepad;
  }
  return std::nullopt;
}

}  // namespace Engine
