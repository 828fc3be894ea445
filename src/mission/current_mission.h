#pragma once

namespace Engine {
class Behaviour;
}

namespace Game {

class Player;
class Stats;
class View;
namespace Stage {
class Manager;
}

// The running mission's parts, for the mission files that need one of them and not the game
// manager's header. Each is null while no mission runs.
// The game manager, as an owner to hold a reference to.
Engine::Behaviour* CurrentMission();
Stats* CurrentStats();
View* CurrentView();
Stage::Manager* CurrentStage();
// The user's ship.
Player* CurrentPlayer();

}  // namespace Game
