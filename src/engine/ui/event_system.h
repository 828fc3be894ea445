#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace Engine {

class RectTransform;
class InputField;

enum class PointerPhase { Down, Move, Up, Cancel };
enum class UiKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape };

// The mouse; every other pointer id is a touch (hover ends when it lifts).
inline constexpr int kMousePointerId = -1;

// What a pointer handler learns about the pointer. Positions are screen
// pixels with the origin at the bottom-left.
struct PointerEventData {
  int pointer_id = kMousePointerId;
  Vector2 position;
  Vector2 delta;  // since the previous event of this pointer
  Vector2 press_position;
  Vector2 scroll_delta;
  Ref<GameObject> pointer_enter;  // the object under the pointer
  Ref<GameObject> pointer_press;  // receives up and click
  Ref<GameObject> raw_press;      // what was hit at the press
  Ref<GameObject> pointer_drag;
  bool dragging = false;
  bool eligible_for_click = false;
  // Drag handlers may clear this in OnInitializePotentialDrag to drag at once.
  bool use_drag_threshold = true;

  // The pointer position in `rect`'s local space.
  bool ScreenToLocal(const RectTransform& rect, Vector2& local) const;
};

// Handler interfaces, implemented by components. A pointer event goes to
// the first object from the hit object up through its parents that has an
// enabled component implementing the interface; every such component on
// that object receives it.
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& event) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& event) = 0;
};
// A press and release on the same object, with no drag taking over between.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& event) = 0;
};
// Hover: enter and exit go to every object on the path to the hit object.
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& event) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& event) = 0;
};
// Dragging: OnInitializePotentialDrag at the press, OnBeginDrag once the
// pointer moved beyond the drag threshold, OnDrag per move, OnEndDrag at the
// release or cancel.
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& event) { (void)event; }
  virtual void OnBeginDrag(PointerEventData& event) { (void)event; }
  virtual void OnDrag(PointerEventData& event) = 0;
  virtual void OnEndDrag(PointerEventData& event) { (void)event; }
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& event) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
class ISubmitHandler {
 public:
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit() = 0;
};

// Routes pointer, key and text input to the UI. One per world: the platform
// calls `GetOrCreate()` (a hidden "EventSystem" object) and feeds it; the
// last enabled one in the current world is `current()`. Raycasts hit the
// top-most enabled raycast-target graphic (reverse draw order), through
// canvas groups that block raycasts and inside clipping masks.
class EventSystem : public Behaviour {
 public:
  float mDragThreshold = 10.0f;  // pixels

  static EventSystem* current();
  static EventSystem* GetOrCreate();
  // Set by the platform: starts (true) or stops text entry (IME) when an
  // input field gains or loses focus; the rect is the field in pixels.
  static void SetTextInputHook(std::function<void(bool active, Rect pixel_rect)> hook);
  static void NotifyTextInput(bool active, Rect pixel_rect);

  void ProcessPointer(int pointer_id, Vector2 screen, PointerPhase phase);
  void ProcessScroll(Vector2 screen, Vector2 delta);
  // Typed text and editing keys go to the focused input field; without one,
  // Enter submits the selected object. Each returns whether the UI used it.
  bool ProcessText(std::string_view utf8);
  bool ProcessKey(UiKey key);

  void SetSelected(GameObject* object);
  GameObject* CurrentSelected() const { return mSelected.Get(); }
  // Sends submit to the selected object (a button clicks); false without one.
  bool Submit();

  // True while an input field has keyboard focus: the game should ignore keys.
  bool HasTextFocus() const;
  InputField* FocusedInputField() const;
  // Whether a pointer is over a raycast target of the UI.
  bool IsPointerOverUi(int pointer_id = kMousePointerId) const;
  // The object of the top-most raycast target at a screen point.
  GameObject* RaycastTop(Vector2 screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct PointerState {
    PointerEventData data;
    std::vector<Ref<GameObject>> hovered;
    bool pressed = false;
  };

  void PointerDown(PointerState& state, GameObject* hit);
  void PointerMove(PointerState& state, GameObject* hit);
  void PointerUp(PointerState& state, GameObject* hit);
  void ReleasePress(PointerState& state, GameObject* hit, bool allow_click);
  void UpdateHover(PointerState& state, GameObject* hit);

  std::map<int, PointerState> mPointers;
  Ref<GameObject> mSelected;
};

namespace UiEvents {

// The first object from `start` up that has an enabled handler `I`.
template <class I>
GameObject* FindHandler(GameObject* start);
// Calls `call` on every enabled handler `I` on `object`; whether any ran.
template <class I>
bool Execute(GameObject* object, const std::function<void(I&)>& call);

bool IsHandlerEnabled(const Component* component);
// Runs a handler call; an exception is logged and ends only that call.
void Guarded(const Component* component, const std::function<void()>& call);

template <class I>
GameObject* FindHandler(GameObject* start) {
  for (Transform* t = start ? start->GetTransform() : nullptr; t; t = t->Parent()) {
    for (const auto& c : t->GetGameObject()->Components()) {
      if (dynamic_cast<I*>(c.get()) && IsHandlerEnabled(c.get())) {
        return t->GetGameObject();
      }
    }
  }
  return nullptr;
}

template <class I>
bool Execute(GameObject* object, const std::function<void(I&)>& call) {
  if (!object || object->IsDestroying()) {
    return false;
  }
  bool any = false;
  // Index loop: handlers may add components.
  const auto& components = object->Components();
  for (size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i].get();
    if (auto* handler = dynamic_cast<I*>(c); handler && IsHandlerEnabled(c)) {
      Guarded(c, [&] { call(*handler); });
      any = true;
    }
  }
  return any;
}

}  // namespace UiEvents

}  // namespace Engine
