#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"
#include "engine/math/vector2.h"

namespace Engine {

class InputActionAsset;
class InputActionMap;

enum class InputActionPhase { Waiting, Started, Performed, Canceled };

// "button": pressed while its strongest binding is actuated at least half
// way. "value2d": a 2D value, active while it is not zero.
enum class InputActionType { Button, Value2D };

// A named action with its bindings. Phases, as the callbacks see them:
// actuation starts -> started, then performed (same frame); a value2d action
// also reports performed whenever its value changes; actuation ends (or the
// map is disabled) -> canceled. Between callbacks phase() reads Performed
// while actuated and Waiting otherwise. When several bindings are actuated the
// strongest one drives the action (the first one on a tie).
class InputAction {
 public:
  struct CallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    InputDevice device;  // the device of the binding that drives the action
    template <class T>
    T ReadValue() const {
      return action->ReadValue<T>();
    }
  };
  using Callback = std::function<void(const CallbackContext&)>;

  InputAction(InputActionMap* map, std::string name, InputActionType type);
  ~InputAction();
  InputAction(const InputAction&) = delete;
  InputAction& operator=(const InputAction&) = delete;

  const std::string& name() const { return mName; }
  InputActionType type() const { return mType; }
  InputActionMap* actionMap() const { return mMap; }
  bool enabled() const;
  InputActionPhase phase() const { return mPhase; }

  // bool: pressed (button) or non-zero (value2d); float: the actuation 0..1
  // (button) or the magnitude (value2d); Vector2: the value (value2d), the
  // binding's attached 2D value (button with a "value" control, such as the
  // pointer position of a tap) or (actuation, 0).
  template <class T>
  T ReadValue() const;
  bool IsPressed() const { return mActuated; }
  bool WasPressedThisFrame() const;
  bool WasReleasedThisFrame() const;
  size_t bindingCount() const;

  Callback started;
  Callback performed;
  Callback canceled;

  // Internal: the binding list and the per-frame step.
  struct Binding;
  std::vector<Binding>& bindings() { return mBindings; }
  const std::vector<Binding>& bindings() const { return mBindings; }
  void Evaluate(int64_t frame);
  void OnEnabled(bool during_evaluation);
  void OnDisabled();

 private:
  struct Reading;
  Reading Read() const;
  bool ApplyPressed(const Reading& r, int64_t frame);
  void ApplyReleased(int64_t frame);
  void Fire(const Callback& callback, InputActionPhase phase);

  InputActionMap* mMap;
  std::string mName;
  InputActionType mType;
  std::vector<Binding> mBindings;
  InputActionPhase mPhase = InputActionPhase::Waiting;
  bool mActuated = false;
  // Held when the map was enabled: ignored until released.
  enum class Gate { Open, BlockHeld, BlockHeldUnlessNew } mGate = Gate::Open;
  bool mBlocked = false;
  Vector2 mValue;
  float mActuation = 0.0f;
  int mDriver = -1;  // binding index driving the action
  DeviceKind mDriverKind = DeviceKind::Keyboard;
  int mDriverPad = 0;
  int64_t mPressedFrame = -1;
  int64_t mReleasedFrame = -1;
};

template <>
bool InputAction::ReadValue<bool>() const;
template <>
float InputAction::ReadValue<float>() const;
template <>
Vector2 InputAction::ReadValue<Vector2>() const;

class InputActionMap {
 public:
  InputActionMap(InputActionAsset* asset, std::string name);
  ~InputActionMap();
  InputActionMap(const InputActionMap&) = delete;
  InputActionMap& operator=(const InputActionMap&) = delete;

  const std::string& name() const { return mName; }
  InputActionAsset* asset() const { return mAsset; }
  // Disabling cancels every action in progress (their canceled callbacks run).
  void Enable();
  void Disable();
  bool enabled() const { return mEnabled; }

  InputAction* FindAction(std::string_view name) const;
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return mActions; }
  InputAction& AddAction(std::string name, InputActionType type);

 private:
  InputActionAsset* mAsset;
  std::string mName;
  bool mEnabled = false;
  std::vector<std::unique_ptr<InputAction>> mActions;
};

struct ControlScheme {
  std::string name;
  std::vector<DeviceKind> devices;
};

// Action maps and control schemes loaded from a bindings asset (JSON, see
// docs/input.md). Every live asset is evaluated in the frame's input phase.
//
// Control schemes: the asset follows the device the player last actuated
// (Input::activeDevices); when it belongs to another scheme than the current
// one, or is another gamepad than the current one, onControlsChanged reports
// the new scheme and its devices. The first evaluation reports the starting
// scheme: a connected gamepad, else a touch screen, else keyboard and mouse.
class InputActionAsset {
 public:
  using ControlsChanged =
      std::function<void(const std::string& scheme, const std::vector<InputDevice>& devices)>;

  static std::unique_ptr<InputActionAsset> FromJson(std::string_view text, std::string* error);
  static std::unique_ptr<InputActionAsset> FromFile(const std::string& path, std::string* error);
  // From the asset store, e.g. "Input/bindings" (assets/Input/bindings.json).
  static std::unique_ptr<InputActionAsset> Load(const std::string& address, std::string* error);
  // Evaluates every live asset (called by InputSystem::Update).
  static void UpdateAll();

  InputActionAsset();
  ~InputActionAsset();
  InputActionAsset(const InputActionAsset&) = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;

  InputActionMap* FindMap(std::string_view name) const;
  const std::vector<std::unique_ptr<InputActionMap>>& maps() const { return mMaps; }
  // "Map/Action", or an action name searched in the enabled maps, then in all.
  InputAction* FindAction(std::string_view path) const;
  void Enable();
  void Disable();

  const std::vector<ControlScheme>& controlSchemes() const { return mSchemes; }
  const std::string& currentControlScheme() const { return mCurrentScheme; }
  const std::vector<InputDevice>& devices() const { return mDevices; }

  // One evaluation: device lost/regained, control scheme, then every action
  // of the enabled maps in order.
  void Update();
  bool isEvaluating() const { return mEvaluating; }

  // Any callback of any action.
  InputAction::Callback onActionTriggered;
  ControlsChanged onControlsChanged;
  std::function<void(const InputDevice&)> onDeviceLost;
  std::function<void(const InputDevice&)> onDeviceRegained;

  // Building (the loader; tests).
  InputActionMap& AddMap(std::string name);
  void AddControlScheme(ControlScheme scheme);

 private:
  void TrackDeviceChanges();
  void TrackControlScheme();
  void SwitchScheme(const ControlScheme& scheme, const InputDevice& device);
  const ControlScheme* SchemeFor(DeviceKind kind) const;

  std::vector<std::unique_ptr<InputActionMap>> mMaps;
  std::vector<ControlScheme> mSchemes;
  std::string mCurrentScheme;
  int mCurrentPad = -1;
  bool mSchemeChosen = false;
  std::vector<InputDevice> mDevices;
  std::vector<InputDevice> mLost;
  bool mEvaluating = false;
};

// Parses "Keyboard", "Mouse", "Touchscreen" or "Gamepad".
std::optional<DeviceKind> DeviceKindFromName(std::string_view name);

}  // namespace Engine
