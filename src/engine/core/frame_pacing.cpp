#include "engine/core/frame_pacing.h"

#include <algorithm>

namespace Engine {

double FramePacing::MinFrameSeconds() const {
  if (!windowed) {
    return 1.0 / std::max(target_frame_rate, 1);
  }
  double seconds = 0.0;
  if (vsync) {
    seconds = 1.0 / (display_hz > 0.0 ? display_hz : 60.0);
  }
  if (frame_cap > 0) {
    seconds = std::max(seconds, 1.0 / frame_cap);
  }
  // A rate lowered below the display's (the debug overlay's 30 fps switch).
  if (target_frame_rate > 0 && target_frame_rate < 60) {
    seconds = std::max(seconds, 1.0 / target_frame_rate);
  }
  return seconds;
}

}  // namespace Engine
