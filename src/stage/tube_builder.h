#pragma once

namespace Engine {
class Transform;
}

namespace Game::Stage {

struct CourseData;
struct Layout;
class Tube;

// Builds the tube of course `d` under `root` (tunnel, glowing rings, gate, chamber and the
// entry triggers) and plans the course's `layout` from its tunnel.
Tube* BuildTube(const CourseData& d, Engine::Transform* root, Layout& layout);

}  // namespace Game::Stage
