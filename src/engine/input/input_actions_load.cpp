// Reads a bindings asset (JSON) into an InputActionAsset.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/core/asset_store.h"
#include "engine/input/input_actions.h"
#include "engine/input/input_controls.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

// Carries the location of a problem ("map 'PS', action 'Back': ...").
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Problems the readers detect leave through this throw, which FromJson turns into a null result
// and an error text. Because it never returns, callers can use a value right after its check, and
// ReadType can end without a return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw LoadError(where.empty() ? what : where + ": " + what);
}

// A missing key, a value of another type and an empty string all give the same message. The order
// of the tests matters: the iterator is dereferenced only once the key is known to exist, and
// converted only once it is known to hold a string.
std::string RequireString(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
    Fail(where, std::string("'") + key + "' must be a non-empty string");
  }
  return it->get<std::string>();
}

Control RequireControl(const Json& value, const std::string& where) {
  if (!value.is_string()) {
    Fail(where, "a control path must be a string");
  }
  const std::string path = value.get<std::string>();
  std::optional<Control> control = ParseControlPath(path);
  if (!control) {
    Fail(where, "unknown control '" + path + "'");
  }
  return *control;
}

InputAction::Binding ReadComposite(const Json& object, const std::string& where) {
  const std::string kind = RequireString(object, "composite", where);
  if (kind != "2DVector") {
    Fail(where, "unknown composite '" + kind + "' (expected 2DVector)");
  }
  InputAction::Binding binding;
  binding.composite = true;
  binding.path = "2DVector";
  // The order fixes the index of each part: 0 up, 1 down, 2 left, 3 right. Binding::Read subtracts
  // by these indices, so reordering the names here would swap directions there.
  constexpr const char* kParts[] = {"up", "down", "left", "right"};
  for (int i = 0; i < 4; ++i) {
    auto it = object.find(kParts[i]);
    if (it == object.end()) {
      Fail(where, std::string("composite needs '") + kParts[i] + "'");
    }
    binding.parts[i] = RequireControl(*it, where);
    // RequireControl has already established that the part is a string. Parts with the paths A, B,
    // C and D build 2DVector(A,B,C,D).
    binding.path += std::string(i == 0 ? "(" : ",") + it->get<std::string>();
  }
  binding.path += ")";
  if (auto it = object.find("normalize"); it != object.end()) {
    if (!it->is_boolean()) {
      Fail(where, "'normalize' must be true or false");
    }
    binding.normalize = it->get<bool>();
  }
  return binding;
}

// Accepts three shapes: a bare control path, an object with 'composite', or an object with 'path'
// plus an optional 'modifier' and 'value'. 'composite' is tested before 'path', so an object
// holding both is read as a composite.
InputAction::Binding ReadBinding(const Json& value, const std::string& where) {
  if (value.is_string()) {
    InputAction::Binding binding;
    binding.path = value.get<std::string>();
    binding.control = RequireControl(value, where);
    return binding;
  }
  if (!value.is_object()) {
    Fail(where, "a binding must be a path or an object");
  }
  if (value.contains("composite")) {
    return ReadComposite(value, where);
  }
  InputAction::Binding binding;
  binding.path = RequireString(value, "path", where);
  // RequireString has proved that the key exists, as operator[] on a const JSON object needs.
  binding.control = RequireControl(value["path"], where);
  if (auto it = value.find("modifier"); it != value.end()) {
    binding.modifier = RequireControl(*it, where);
  }
  if (auto it = value.find("value"); it != value.end()) {
    binding.value = RequireControl(*it, where);
  }
  return binding;
}

InputActionType ReadType(const Json& action, const std::string& where) {
  const std::string type = RequireString(action, "type", where);
  if (type == "button") {
    return InputActionType::Button;
  }
  if (type == "value2d") {
    return InputActionType::Value2D;
  }
  Fail(where, "unknown action type '" + type + "' (expected button or value2d)");
}

void ReadAction(const Json& json, InputActionMap& map, const std::string& map_where) {
  if (!json.is_object()) {
    Fail(map_where, "an action must be an object");
  }
  const std::string name = RequireString(json, "name", map_where);
  const std::string where = map_where + ", action '" + name + "'";
  const InputActionType type = ReadType(json, where);

  // Finds the action when the map inherited it through 'extends', since CopyActions has run by
  // then. The entry must repeat the inherited type.
  InputAction* action = map.FindAction(name);
  if (action != nullptr && action->type() != type) {
    Fail(where, "changes the type of an inherited action");
  }
  if (action == nullptr) {
    action = &map.AddAction(name, type);
  }
  // An entry replaces inherited bindings rather than adding to them: two inherited and one listed
  // here leave one. An empty array therefore unbinds the action.
  action->bindings().clear();

  auto bindings = json.find("bindings");
  if (bindings == json.end() || !bindings->is_array()) {
    Fail(where, "'bindings' must be an array");
  }
  for (const Json& binding : *bindings) {
    action->bindings().push_back(ReadBinding(binding, where));
  }
}

// Copies name, type and bindings; callbacks set on the base actions are not carried over. The
// binding list is copied by value, so an override in the derived map leaves the base as it was.
void CopyActions(const InputActionMap& from, InputActionMap& to) {
  for (const std::unique_ptr<InputAction>& action : from.actions()) {
    InputAction& copy = to.AddAction(action->name(), action->type());
    copy.bindings() = action->bindings();
  }
}

void ReadMap(const Json& json, InputActionAsset& asset, size_t index) {
  const std::string at = "maps[" + std::to_string(index) + "]";
  if (!json.is_object()) {
    Fail(at, "a map must be an object");
  }
  const std::string name = RequireString(json, "name", at);
  const std::string where = "map '" + name + "'";
  if (asset.FindMap(name) != nullptr) {
    Fail(where, "defined twice");
  }
  // The map joins the asset before 'extends' is looked up, so a map that names itself is found and
  // has to be ruled out by the comparison with &map below.
  InputActionMap& map = asset.AddMap(name);

  if (auto it = json.find("extends"); it != json.end()) {
    // A value that is not a string gives a null base and so shares the message for an unknown map.
    // Maps later in the array do not exist yet, which also rules out cycles.
    const InputActionMap* base = it->is_string() ? asset.FindMap(it->get<std::string>()) : nullptr;
    if (base == nullptr || base == &map) {
      Fail(where, "'extends' must name a map defined above");
    }
    CopyActions(*base, map);
  }
  if (auto it = json.find("actions"); it != json.end()) {
    if (!it->is_array()) {
      Fail(where, "'actions' must be an array");
    }
    for (const Json& action : *it) {
      ReadAction(action, map, where);
    }
  }

  // Maps start enabled unless told otherwise, and the flag is not inherited through 'extends'.
  // Enable() comes last, when the actions and their bindings are complete.
  bool enabled = true;
  if (auto it = json.find("enabled"); it != json.end()) {
    if (!it->is_boolean()) {
      Fail(where, "'enabled' must be true or false");
    }
    enabled = it->get<bool>();
  }
  if (enabled) {
    map.Enable();
  }
}

void ReadSchemes(const Json& root, InputActionAsset& asset) {
  auto it = root.find("controlSchemes");
  // The default schemes stand in only when the key is absent; an empty array is accepted and adds
  // none.
  if (it == root.end()) {
    asset.AddControlScheme({"KeyboardMouse", {DeviceKind::Keyboard, DeviceKind::Mouse}});
    asset.AddControlScheme({"Gamepad", {DeviceKind::Gamepad}});
    asset.AddControlScheme({"Touch", {DeviceKind::Touchscreen}});
    return;
  }
  if (!it->is_array()) {
    Fail("", "'controlSchemes' must be an array");
  }
  for (const Json& json : *it) {
    if (!json.is_object()) {
      Fail("controlSchemes", "a scheme must be an object");
    }
    ControlScheme scheme;
    scheme.name = RequireString(json, "name", "controlSchemes");
    const std::string where = "control scheme '" + scheme.name + "'";
    auto devices = json.find("devices");
    if (devices == json.end() || !devices->is_array() || devices->empty()) {
      Fail(where, "'devices' must be a non-empty array");
    }
    for (const Json& device : *devices) {
      std::optional<DeviceKind> kind =
          device.is_string() ? DeviceKindFromName(device.get<std::string>()) : std::nullopt;
      if (!kind) {
        Fail(where, "unknown device " + device.dump() +
                        " (expected Keyboard, Mouse, Touchscreen or Gamepad)");
      }
      scheme.devices.push_back(*kind);
    }
    asset.AddControlScheme(std::move(scheme));
  }
}

}  // namespace

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text,
                                                             std::string* error) {
  auto asset = std::make_unique<InputActionAsset>();
  // The asset is filled in step by step, and either exception below drops it whole, so callers do
  // not receive a half-read one. Malformed JSON arrives as Json::exception, problems of content as
  // LoadError.
  try {
    const Json root = Json::parse(text.begin(), text.end());
    if (!root.is_object()) {
      Fail("", "the bindings asset must be a JSON object");
    }
    ReadSchemes(root, *asset);
    auto maps = root.find("maps");
    if (maps == root.end() || !maps->is_array()) {
      Fail("", "'maps' must be an array");
    }
    for (size_t i = 0; i < maps->size(); ++i) {
      ReadMap((*maps)[i], *asset, i);
    }
  } catch (const Json::exception& e) {
    if (error != nullptr) {
      *error = std::string("bindings are not valid JSON: ") + e.what();
    }
    return nullptr;
  } catch (const LoadError& e) {
    if (error != nullptr) {
      *error = e.what();
    }
    return nullptr;
  }
  return asset;
}

std::unique_ptr<InputActionAsset> InputActionAsset::FromFile(const std::string& path,
                                                             std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) {
      *error = "cannot read bindings " + path;
    }
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::unique_ptr<InputActionAsset> asset = FromJson(text.str(), error);
  // FromJson has already set the message; the prefix adds the source, as in "path: map 'UI',
  // action 'Back': ...".
  if (asset == nullptr && error != nullptr) {
    *error = path + ": " + *error;
  }
  return asset;
}

std::unique_ptr<InputActionAsset> InputActionAsset::Load(const std::string& address,
                                                         std::string* error) {
  std::optional<std::string> text = AssetStore::Instance().LoadText(address);
  if (!text) {
    if (error != nullptr) {
      *error = "no bindings at address \"" + address + "\"";
    }
    return nullptr;
  }
  std::unique_ptr<InputActionAsset> asset = FromJson(*text, error);
  if (asset == nullptr && error != nullptr) {
    *error = address + ": " + *error;
  }
  return asset;
}

}  // namespace Engine
