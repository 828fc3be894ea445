#pragma once

namespace App::DebugUI {
class Manager;
}

namespace App::Scene::Command {

// Builds the debug overlay's panels under the debug manager's object and
// hands them to it (hidden): the game debug panel, whose controls run the
// commands they show, and the panel of debug text lines.
void BuildDebugOverlay(DebugUI::Manager& manager);

}  // namespace App::Scene::Command
