#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/command.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace Engine {
class GameObject;
class LineRenderer;
class RectTransform;
class Slider;
class Text;
class Toggle;
class Transform;
}  // namespace Engine

namespace App::DebugUI {

class RemoteConfig;

// The on-screen debug text: lines shown for a while. Silent (calls have no
// effect) unless the debug tools are on for the run.
class DebugScreen {
 public:
  static constexpr size_t kMaxLines = 24;

  // Shows `text` for `sec` seconds of real time; 0 shows it for the frame
  // it is added in (callers that report every frame add it every frame).
  // Adding a text that is shown already extends it.
  void Add(const std::string& text, float sec);
  // The lines shown now, oldest first.
  std::vector<std::string> Lines();

  void SetEnabled(bool enabled) { mIsEnabled = enabled; }
  bool IsEnabled() const { return mIsEnabled; }

 private:
  struct Entry {
    std::string text;
    float until = 0;    // real seconds
    int64_t frame = 0;  // the frame it was last added in
  };
  void Expire();

  bool mIsEnabled = false;
  std::deque<Entry> mEntries;
};

// A debug panel: a root object and the controls bound to commands. Panels
// start hidden. A toggle shows its command's bool and a change runs the
// command; a slider does the same with an int.
class Element {
 public:
  enum class Key : int {
    stage_slider = 0,
    is_undead = 1,
    is_30fps = 2,
    is_draw_line = 3,
    is_hide_vpad = 4,
    is_test_difficulty = 5,
    is_analytics = 6,
    debug_screen = 7,
  };
  static const char* KeyName(Key key);

  explicit Element(Engine::GameObject* root = nullptr);

  bool IsShown() const { return mIsShown; }
  void Show(bool show);
  Engine::GameObject* Root() const { return mRoot.Get(); }

  // Binds `toggle` to the bool command `cmd`.
  void BindToggle(Key key, Engine::Toggle* toggle, const std::string& cmd);
  // Binds `slider` to the int command `cmd` (its range becomes the slider's).
  void BindSlider(Key key, Engine::Slider* slider, Engine::Text* value_label,
                  const std::string& cmd);
  // Reads every bound command again into its control.
  void Refresh();
  Engine::Toggle* GetToggle(Key key) const;
  Engine::Slider* GetSlider(Key key) const;

 private:
  struct Control {
    std::string cmd;
    Engine::Ref<Engine::Toggle> toggle;
    Engine::Ref<Engine::Slider> slider;
    Engine::Ref<Engine::Text> value_label;
  };
  Engine::Ref<Engine::GameObject> mRoot;
  bool mIsShown = false;
  std::map<Key, Control> mControls;
};

// Owns the debug panels, the debug text, the remote configuration
// component and the table of debug commands. The panels are built by the
// debug tools of a debug run (SetElement) and start hidden.
class Manager : public Engine::Behaviour {
 public:
  enum class Type : int { GameDebug = 0, DebugScreen = 1 };

  static constexpr const char* kCmd30Fps = "Fps30";
  static constexpr const char* kCmdTestDifficulty = "TestDifficulty";
  static constexpr const char* kCmdShowAnalytics = "ShowAnalytics";
  static constexpr int kTestDifficultyLevel = 10;  // the hardest mission level

  Manager();

  Element* Get(Type type);
  DebugUI::DebugScreen* Screen() { return &mDebugScreen; }
  DebugUI::RemoteConfig* RemoteConfig() const { return mRemoteConfig; }
  void SetRemoteConfig(DebugUI::RemoteConfig* config) { mRemoteConfig = config; }

  void SetElement(Type type, Element element);
  // The overlay: every panel at once.
  void ShowOverlay(bool show);
  bool IsOverlayShown() const;

  std::map<std::string, App::Command::Cmd> CommandDics;

 protected:
  // Commands are registered once the hub holds its services.
  void Start() override;
  void Update() override;

 private:
  DebugUI::DebugScreen mDebugScreen;
  DebugUI::RemoteConfig* mRemoteConfig = nullptr;
  std::vector<Element> mElements;
  bool mIs30Fps = false;
  int mFrameRateBefore30 = 0;  // the rate to restore; 0 while not lowered
};

// The hub's game debug panel, or null without a hub or debug UI.
Element* GameDebug();
// The hub's debug text, or null without a hub or debug UI.
DebugScreen* Screen();

// Temporary world-space line segments.
class Line : public Engine::Behaviour {
 public:
  static constexpr const char* mCmdDrawLine = "DrawLine";

  // One segment.
  struct Data {
    Engine::Transform* root = nullptr;  // parent; none = the line component's object
    bool use_world_space = true;
    Engine::Vector3 pos0;
    Engine::Vector3 pos1;
    Engine::Color color = Engine::Color::White();
    float width0 = 1;
    float width1 = 1;
    float time = 0;  // lifetime in scaled seconds; <= 0 = until destroyed
    std::function<void(Engine::LineRenderer&)> tick;  // every frame while it lives
  };

  // Draws `data`; with `for_debug`, only while the command "DrawLine" is on.
  // Returns the line's renderer, or null when nothing was drawn.
  static Engine::LineRenderer* Draw(const Data& data, bool for_debug);

 protected:
  void Awake() override;
  void Start() override;
};

// Captures the screen now and then to "Recordings/screenshot{N}.png" in the
// data directory while the command "Screenshot" is on (debug runs only) ("Screenshot true
// interval=0.5" sets the seconds between captures; 1 by default).
class Screenshot : public Engine::Behaviour {
 public:
  static constexpr const char* kCmd = "Screenshot";

  bool mIsEnable = false;
  float mInterval = 1;  // game seconds
  float mTimer = 0;
  int mIndex = 0;

  // The file to capture this frame, when one is due at game time `now`;
  // advances the index and the timer.
  std::optional<std::filesystem::path> Take(float now);

 protected:
  void Start() override;
};

}  // namespace App::DebugUI
