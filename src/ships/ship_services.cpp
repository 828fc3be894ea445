/*
 * Lets ship code ask about the HUD, camera, stage and other ships through one installed set of
 * callbacks instead of depending on them directly. Every function looks its hook up at call time
 * and tests it first. An unset hook gives a neutral answer, such as null, false or an empty
 * optional, or does nothing, so ships can also fly in a setup that provides few services.
 */
#include "ships/ship_services.h"

#include "core/installed.h"

namespace Game::Ships {
void InstallServices(Services services) {
  // Replaces the whole set: a hook left empty in the new one is gone, even if the previous set had
  // it.
  App::Installed<Services>() = std::move(services);
}

Player* UserShip() {
  const auto& hook = App::Installed<Services>().userShip;
  // Null can mean no hook or a hook that found no ship; callers cannot tell them apart.
  return hook ? hook() : nullptr;
}

PlayerBase* NearestShip(Engine::Vector3 pos) {
  const auto& hook = App::Installed<Services>().nearestShip;
  return hook ? hook(pos) : nullptr;
}

void SetupHp(float full_scale) {
  if (const auto& hook = App::Installed<Services>().setupHp) {
    hook(full_scale);
  }
}

void ShowHp(float hp) {
  if (const auto& hook = App::Installed<Services>().showHp) {
    hook(hp);
  }
}

BulletIcon* HudBulletIcon() {
  const auto& hook = App::Installed<Services>().hudBulletIcon;
  return hook ? hook() : nullptr;
}

void BindButtons(std::function<void(Manoeuvre)> handler) {
  if (const auto& hook = App::Installed<Services>().bindButtons) {
    // Without a hook the handler is dropped, so install the services before binding.
    hook(std::move(handler));
  }
}

Engine::Transform* CameraView() {
  const auto& hook = App::Installed<Services>().cameraView;
  return hook ? hook() : nullptr;
}

bool IsTubeIn() {
  const auto& hook = App::Installed<Services>().isTubeIn;
  return hook && hook();
}

bool IsTubeShut() {
  const auto& hook = App::Installed<Services>().isTubeShut;
  return hook && hook();
}

const App::U3D::Spline* TubeSpline() {
  const auto& hook = App::Installed<Services>().tubeSpline;
  return hook ? hook() : nullptr;
}

std::optional<CoreRoom> TubeCore() {
  const auto& hook = App::Installed<Services>().tubeCore;
  return hook ? hook() : std::nullopt;
}

std::optional<Engine::Bounds> Playfield() {
  const auto& hook = App::Installed<Services>().playfield;
  return hook ? hook() : std::nullopt;
}

void TalkOperator(const std::string& key, App::UI::RadioPriority priority, float seconds,
                  const std::string& voice_key, bool only_when_free) {
  if (const auto& hook = App::Installed<Services>().talkOperator) {
    hook(key, priority, seconds, voice_key, only_when_free);
  }
}

void OnUserShipDown() {
  if (const auto& hook = App::Installed<Services>().onUserShipDown) {
    hook();
  }
}

}  // namespace Game::Ships
