#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "scene/scene_base.h"

namespace Engine {
class Button;
class Image;
class InputField;
class Text;
}  // namespace Engine

namespace App::Scene::Command {

class View;

// The debug console. It is not a screen on the stack: its view is placed
// under the current screen, which keeps running, and while the view is
// shown the console is busy (the input receiver then ignores game input;
// App::Command::IsBusy).
class Scene {
 public:
  static constexpr const char* kPrefab = "Scenes/Command";
  static constexpr const char* kItemPrefab = "Scenes/CommandItem";

  // Opens the console over the current screen; returns the open one when
  // it is open already (null without a scene manager).
  static View* Create();
  static void Close();
  static void Toggle();
  static View* Current();

  static void RegisterTemplates();

 private:
  static Engine::Ref<View> mView;
};

// One row of the list: the command's name and value, and its help.
class Item : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Button> mButton;
  Engine::Ref<Engine::Image> mBack;  // tinted while selected
  Engine::Ref<Engine::Text> mLabel;
  Engine::Ref<Engine::Text> mHelp;
};

// The console's widgets and keys: a text field, the filtered command list
// and the last result. Keys act on release: down and up move the selection
// (wrapping), right writes the selected name into the field, Enter runs
// the line, Escape, F1 or the backquote close the console.
class View : public Base::View {
 public:
  static constexpr int kVisibleItems = 12;

  Engine::Ref<Engine::InputField> mInputField;
  std::vector<Engine::Ref<Item>> mItems;  // kVisibleItems rows
  Engine::Ref<Engine::Text> mMessage;
  Engine::Ref<Engine::Text> mCount;  // "shown / registered"

  // Fills the list for the field's text and focuses the field.
  void Setup();
  // Runs `line` as if typed and submitted.
  void Submit(const std::string& line);
  // The names listed for the current text, in order.
  const std::vector<std::string>& Listed() const { return mListed; }
  int Selected() const { return mSelected; }  // -1: none
  const std::string& Message() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Refresh();
  void MoveSelection(int step);
  void Complete();
  void ShowMessage(const std::string& text, bool ok);

  std::vector<std::string> mListed;
  int mSelected = -1;
  int mFirstShown = 0;  // index of the first listed command in row 0
  int mOpenedFrame = -1;
};

}  // namespace App::Scene::Command
