#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class GameObject;
}

namespace App::UI {

class ButtonFull;
class TextBase;

// A message balloon that stays up until released (the operations notice's;
// the tutorial balloon of the front-end screens works the same way).
class MessageBalloon : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::GameObject> mRoot;  // shown while a message is up
  Engine::Ref<TextBase> mText;

  void Show(const std::string& text);
  void Release();
  bool IsBusy() const;
  const std::string& Message() const;
};

// The operations notice: a message from the remote configuration in the
// current language and, when the application is older than the version the
// configuration asks for, an update prompt with a button to the store.
class OpsInfo : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "Common/OpsInfo";

  Engine::Ref<MessageBalloon> mTutorialText;
  Engine::Ref<ButtonFull> mButton;
  Engine::Ref<Engine::GameObject> mPanel;  // hidden when created

  // Waits for the remote configuration, then shows the notice if there is one.
  Engine::Task<> Show();
  bool IsShown() const;
  // The store address for this product.
  static std::string StoreUrl();
  // "¥n" (and a written "\n") become line breaks.
  static std::string LineBreaks(std::string text);

 protected:
  void Awake() override;
};

}  // namespace App::UI
