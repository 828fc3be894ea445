/*
 * Turns pointer, scroll, text and key input into calls on handler components. For a pointer event
 * it raycasts for the object hit, then moves that pointer's stored state through press, drag,
 * release and hover, looking up the receiver with FindHandler and calling it with Execute. Pointer
 * states are kept apart by id, while the selection is shared by all pointers and decides where
 * text and Enter go. Handlers can call back into this code, so several methods store their new
 * state before they call out.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace Engine {
namespace {

// Kept in enabling order, which current() relies on to find the latest one from the back.
std::vector<EventSystem*>& EnabledSystems() {
  static std::vector<EventSystem*> systems;
  return systems;
}

// One hook serves the event systems of all worlds.
std::function<void(bool, Rect)>& TextInputHook() {
  static std::function<void(bool, Rect)> hook;
  return hook;
}

// The object and its ancestors, deepest first.
std::vector<Ref<GameObject>> PathToRoot(GameObject* object) {
  std::vector<Ref<GameObject>> path;
  for (Transform* t = object ? object->GetTransform() : nullptr; t; t = t->Parent()) {
    path.emplace_back(t->GetGameObject());
  }
  return path;
}

bool Contains(const std::vector<Ref<GameObject>>& path, const GameObject* object) {
  return std::any_of(path.begin(), path.end(),
                     [&](const Ref<GameObject>& r) { return r.Get() == object; });
}

}  // namespace

namespace UiEvents {

bool IsHandlerEnabled(const Component* component) {
  if (component->IsDestroying()) {
    return false;
  }
  // A component that is not a Behaviour has no enabled state to ask for, so it counts as enabled.
  const auto* behaviour = dynamic_cast<const Behaviour*>(component);
  return !behaviour || behaviour->IsActiveAndEnabled();
}

// Catching here lets Execute go on to the next handler on the object, and lets the caller finish
// its own state changes after a handler has thrown.
void Guarded(const Component* component, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error("exception in UI handler on " + component->GetGameObject()->Name() + ": " +
               e.what());
  } catch (...) {
    Log::Error("exception of unknown type in UI handler on " + component->GetGameObject()->Name());
  }
}

}  // namespace UiEvents

using UiEvents::Execute;
using UiEvents::FindHandler;

bool PointerEventData::ScreenToLocal(const RectTransform& rect, Vector2& local) const {
  return rect.ScreenPointToLocalPoint(position, nullptr, local);
}

EventSystem* EventSystem::current() {
  const World* world = World::Current();
  auto& systems = EnabledSystems();
  for (auto it = systems.rbegin(); it != systems.rend(); ++it) {
    if ((*it)->GetGameObject()->GetWorld() == world) {
      return *it;
    }
  }
  return nullptr;
}

// A disabled event system is not in the list, so this creates a second one beside it. Returns null
// when there is no current world.
EventSystem* EventSystem::GetOrCreate() {
  if (EventSystem* existing = current()) {
    return existing;
  }
  if (!World::Current()) {
    return nullptr;
  }
  return GameObject::Create("EventSystem")->AddComponent<EventSystem>();
}

void EventSystem::SetTextInputHook(std::function<void(bool, Rect)> hook) {
  TextInputHook() = std::move(hook);
}

void EventSystem::NotifyTextInput(bool active, Rect pixel_rect) {
  if (TextInputHook()) {
    TextInputHook()(active, pixel_rect);
  }
}

void EventSystem::OnEnable() {
  EnabledSystems().push_back(this);
}

void EventSystem::OnDisable() {
  // Leaves the list first, so current() no longer returns this system while the handlers below
  // run. Each pointer then gets its up, end-drag and exit calls, but no click.
  std::erase(EnabledSystems(), this);
  for (auto& [id, state] : mPointers) {
    ReleasePress(state, nullptr, false);
    UpdateHover(state, nullptr);
  }
  mPointers.clear();
}

GameObject* EventSystem::RaycastTop(Vector2 screen) const {
  World* world = GetGameObject()->GetWorld();
  const auto hits = UiSystem::RaycastAll(*world, screen);
  return hits.empty() ? nullptr : hits.front().graphic->GetGameObject();
}

bool EventSystem::IsPointerOverUi(int pointer_id) const {
  // Uses find rather than [] so that asking about an unknown pointer adds no state. The answer
  // dates from the pointer's last event; no new raycast is made.
  auto it = mPointers.find(pointer_id);
  return it != mPointers.end() && it->second.data.pointer_enter;
}

void EventSystem::ProcessPointer(int pointer_id, Vector2 screen, PointerPhase phase) {
  // The first event of an id creates its state. References into a std::map stay valid when other
  // ids are added, but not once this entry is erased.
  PointerState& state = mPointers[pointer_id];
  state.data.pointer_id = pointer_id;
  // A press starts with no movement, since a pointer may come down far from where it was last
  // seen.
  state.data.delta = phase == PointerPhase::Down ? Vector2{} : screen - state.data.position;
  state.data.position = screen;
  GameObject* hit = phase == PointerPhase::Cancel ? nullptr : RaycastTop(screen);

  switch (phase) {
    case PointerPhase::Down:
      PointerDown(state, hit);
      break;
    case PointerPhase::Move:
      PointerMove(state, hit);
      break;
    case PointerPhase::Up:
      PointerUp(state, hit);
      break;
    case PointerPhase::Cancel:
      ReleasePress(state, nullptr, false);
      UpdateHover(state, nullptr);
      break;
  }
  // A lifted touch is gone; the mouse keeps hovering.
  if ((phase == PointerPhase::Up && pointer_id != kMousePointerId) ||
      phase == PointerPhase::Cancel) {
    // Must come last, as `state` refers to the erased entry. A cancel drops the mouse's state as
    // well, so its next event starts afresh.
    mPointers.erase(pointer_id);
  }
}

void EventSystem::PointerDown(PointerState& state, GameObject* hit) {
  PointerEventData& e = state.data;
  if (state.pressed) {
    // A second press without a release between them first ends the old one, without a click, so
    // its handlers still get their up and end-drag calls.
    ReleasePress(state, hit, false);
  }
  UpdateHover(state, hit);
  e.press_position = e.position;
  e.eligible_for_click = true;
  e.use_drag_threshold = true;
  e.dragging = false;
  e.raw_press = hit;
  state.pressed = true;

  // 1. Pressing outside the selected object's tree of selectables deselects it.
  if (FindHandler<ISelectHandler>(hit) != mSelected.Get()) {
    SetSelected(nullptr);
  }

  // 2. The press goes to the down handler, or else to the click handler.
  GameObject* press = FindHandler<IPointerDownHandler>(hit);
  if (press) {
    Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
  } else {
    // The click handler is not called yet; it is remembered so that the release can be compared
    // with it.
    press = FindHandler<IPointerClickHandler>(hit);
  }
  e.pointer_press = press;

  // 3. A drag handler may take over later.
  GameObject* drag = FindHandler<IDragHandler>(hit);
  e.pointer_drag = drag;
  if (drag) {
    Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnInitializePotentialDrag(e); });
  }
}

void EventSystem::PointerMove(PointerState& state, GameObject* hit) {
  PointerEventData& e = state.data;
  UpdateHover(state, hit);
  if (!state.pressed || !e.pointer_drag) {
    return;
  }
  if (!e.dragging) {
    const float moved = (e.position - e.press_position).Magnitude();
    // Distance is measured from the press, not from the last event. With a threshold of 10, a move
    // of (6, 8) is exactly 10 long and starts the drag.
    if (e.use_drag_threshold && moved < mDragThreshold) {
      return;
    }
    Execute<IDragHandler>(e.pointer_drag, [&](IDragHandler& h) { h.OnBeginDrag(e); });
    // Set after the call, so OnBeginDrag still sees `dragging` as false. The same move then goes
    // on to send the first OnDrag.
    e.dragging = true;
  }
  // A drag owned by another object (a list behind a button) cancels the press.
  if (e.pointer_press && e.pointer_press != e.pointer_drag) {
    Execute<IPointerUpHandler>(e.pointer_press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    e.eligible_for_click = false;
    // Clearing this keeps the release from sending a second up call.
    e.pointer_press = nullptr;
  }
  Execute<IDragHandler>(e.pointer_drag, [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::PointerUp(PointerState& state, GameObject* hit) {
  // The release goes before the hover change, so up and click handlers run before any exit. A
  // lifted touch then leaves everything it hovered.
  ReleasePress(state, hit, true);
  UpdateHover(state, state.data.pointer_id == kMousePointerId ? hit : nullptr);
}

void EventSystem::ReleasePress(PointerState& state, GameObject* hit, bool allow_click) {
  PointerEventData& e = state.data;
  if (!state.pressed) {
    return;
  }
  // Cleared before any handler runs, so a nested release of the same pointer returns at once
  // instead of sending up twice.
  state.pressed = false;
  GameObject* press = e.pointer_press.Get();
  if (press) {
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  }
  // The nearest click handler under the release must be the pressed object itself. If a child took
  // the press through its down handler and only its parent handles clicks, the two differ and no
  // click is sent.
  if (allow_click && press && e.eligible_for_click &&
      FindHandler<IPointerClickHandler>(hit) == press) {
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
  }
  if (e.dragging && e.pointer_drag) {
    Execute<IDragHandler>(e.pointer_drag, [&](IDragHandler& h) { h.OnEndDrag(e); });
  }
  // Reset only after the calls above, because the handlers receive this same event data and may
  // read it.
  e.dragging = false;
  e.eligible_for_click = false;
  e.pointer_press = nullptr;
  e.pointer_drag = nullptr;
  e.raw_press = nullptr;
}

void EventSystem::UpdateHover(PointerState& state, GameObject* hit) {
  PointerEventData& e = state.data;
  // A null `pointer_enter` with a path still stored means the hovered object has gone; the update
  // then goes ahead so that its surviving ancestors get their exit calls.
  if (e.pointer_enter.Get() == hit && (hit || state.hovered.empty())) {
    return;
  }
  std::vector<Ref<GameObject>> path = PathToRoot(hit);
  // The old path is moved out and the new one stored before any handler runs, so a nested hover
  // update sees current state and cannot disturb the two loops, which use local copies.
  const std::vector<Ref<GameObject>> old = std::move(state.hovered);
  e.pointer_enter = hit;
  state.hovered = path;
  for (const Ref<GameObject>& object : old) {
    if (object && !Contains(path, object.Get())) {
      Execute<IPointerExitHandler>(object.Get(),
                                   [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    }
  }
  // Enters run from the outermost object inward, exits from the deepest outward. Moving from a
  // button's icon to its label exits the icon and enters the label; the button is on both paths
  // and gets neither.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (*it && !Contains(old, it->Get())) {
      Execute<IPointerEnterHandler>(it->Get(),
                                    [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
    }
  }
}

void EventSystem::ProcessScroll(Vector2 screen, Vector2 delta) {
  GameObject* hit = RaycastTop(screen);
  GameObject* target = FindHandler<IScrollHandler>(hit);
  if (!target) {
    return;
  }
  // Scrolling uses event data of its own and leaves the stored pointer state alone; `pointer_id`
  // keeps its default, the mouse.
  PointerEventData e;
  e.position = screen;
  e.scroll_delta = delta;
  e.pointer_enter = hit;
  Execute<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(e); });
}

void EventSystem::SetSelected(GameObject* object) {
  if (mSelected.Get() == object) {
    return;
  }
  GameObject* old = mSelected.Get();
  // Stored before the deselect call, so a selection made inside that handler is not overwritten.
  // If B replaces A and A's handler selects C, C stays selected and B's OnSelect is skipped.
  mSelected = object;
  Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // A deselect handler may have selected something else meanwhile.
  if (mSelected.Get() == object) {
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
  }
}

bool EventSystem::Submit() {
  return Execute<ISubmitHandler>(mSelected.Get(), [](ISubmitHandler& h) { h.OnSubmit(); });
}

InputField* EventSystem::FocusedInputField() const {
  GameObject* selected = mSelected.Get();
  if (!selected) {
    return nullptr;
  }
  auto* field = selected->GetComponent<InputField>();
  // Being selected is not enough: a field that is selected but not focused gets no text or keys.
  return field && field->IsFocused() ? field : nullptr;
}

bool EventSystem::HasTextFocus() const {
  return FocusedInputField() != nullptr;
}

bool EventSystem::ProcessText(std::string_view utf8) {
  InputField* field = FocusedInputField();
  if (!field) {
    return false;
  }
  field->ProcessText(utf8);
  return true;
}

bool EventSystem::ProcessKey(UiKey key) {
  if (InputField* field = FocusedInputField()) {
    field->ProcessKey(key);
    // A focused field takes every key, whatever it does with it, so Enter never reaches Submit
    // while text is being edited.
    return true;
  }
  if (key == UiKey::Enter) {
    return Submit();
  }
  return false;
}

}  // namespace Engine
