#pragma once

namespace Engine {

// What limits a real-time frame loop. A window with vsync waits for the
// display, and the loop never runs faster than the display's refresh rate
// either, so a driver that ignores the swap interval (a virtual display, some
// compositors) does not spin a core; a frame cap limits it further, with or
// without vsync. A headless loop keeps to the target frame rate.
struct FramePacing {
  bool windowed = false;
  bool vsync = true;
  double display_hz = 60.0;  // the display's refresh rate; 0 or less = unknown (60)
  int frame_cap = 0;         // frames per second at most; 0 = no cap
  int target_frame_rate = 60;

  // The shortest a frame may last, in seconds; 0 = no limit.
  double MinFrameSeconds() const;
};

}  // namespace Engine
