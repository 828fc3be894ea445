#pragma once

#include "engine/core/component.h"

namespace App {
class TimeScale;
class User;
namespace Scene {
class Manager;
}
namespace Loader {
class Manager;
}
namespace Text {
class Manager;
}
namespace Save {
class Manager;
}
namespace Sound {
class Manager;
}
namespace Ads {
class Manager;
}
namespace ColorPalette {
class Manager;
}
namespace DebugUI {
class Manager;
class RemoteConfig;
class Line;
}  // namespace DebugUI
namespace Pool {
class PoolGameObject;
class PoolAudioClip;
}  // namespace Pool
namespace Review {
class Review;
}
namespace Input {
class Sensor;
class PlayerInputReceiver;
}  // namespace Input
}  // namespace App

class Ranking;

namespace App {

// The hub: every long-lived service is reached through Manager::Instance().
// It only holds references, assigned once by whoever builds the root object
// (the application's scene data); it creates nothing itself.
class Manager : public Engine::Behaviour {
 public:
  struct Services {
    Scene::Manager* scene = nullptr;
    Loader::Manager* loader = nullptr;
    Text::Manager* text = nullptr;
    Save::Manager* save = nullptr;
    Sound::Manager* sound = nullptr;
    Ads::Manager* ads = nullptr;
    ::Ranking* ranking = nullptr;
    ColorPalette::Manager* color_palette = nullptr;
    DebugUI::Manager* debug_ui = nullptr;
    Pool::PoolGameObject* pool_game_object = nullptr;
    Pool::PoolAudioClip* pool_audio_clip = nullptr;
    Review::Review* review = nullptr;
    User* user = nullptr;
    TimeScale* time_scale = nullptr;
    Input::Sensor* sensor = nullptr;
    DebugUI::RemoteConfig* remote_config = nullptr;
    DebugUI::Line* line = nullptr;
    Input::PlayerInputReceiver* player_input = nullptr;
  };

  // Stores itself as the instance at once: services read it while they are
  // being created, so the hub is the first component on the root object.
  Manager();
  ~Manager() override;

  static Manager* Instance() { return mInstance; }
  void Assign(const Services& services) { mServices = services; }

  Scene::Manager* Scene() const { return mServices.scene; }
  Loader::Manager* Loader() const { return mServices.loader; }
  Text::Manager* Text() const { return mServices.text; }
  Save::Manager* Save() const { return mServices.save; }
  Sound::Manager* Sound() const { return mServices.sound; }
  Ads::Manager* Ads() const { return mServices.ads; }
  ::Ranking* Ranking() const { return mServices.ranking; }
  ColorPalette::Manager* ColorPalette() const { return mServices.color_palette; }
  DebugUI::Manager* DebugUI() const { return mServices.debug_ui; }
  Pool::PoolGameObject* PoolGameObject() const { return mServices.pool_game_object; }
  Pool::PoolAudioClip* PoolAudioClip() const { return mServices.pool_audio_clip; }
  Review::Review* Review() const { return mServices.review; }
  App::User* User() const { return mServices.user; }
  App::TimeScale* TimeScale() const { return mServices.time_scale; }
  Input::Sensor* Sensor() const { return mServices.sensor; }
  DebugUI::RemoteConfig* RemoteConfig() const { return mServices.remote_config; }
  DebugUI::Line* Line() const { return mServices.line; }
  Input::PlayerInputReceiver* PlayerInput() const { return mServices.player_input; }

 private:
  static Manager* mInstance;
  Services mServices;
};

}  // namespace App
