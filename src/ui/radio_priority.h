#pragma once

namespace App::UI {

// Priority of a radio message; higher wins.
enum class RadioPriority : int {
  Low = 0,
  Middle = 1,
  High = 2,
  Timeup = 3,
  NoSHield = 4,
  OpenCore = 5,
  MissionClear = 6,
};

}  // namespace App::UI
