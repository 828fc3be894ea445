/*
 * Gives each test its own world and keeps the log in memory. SetUp installs the log sink before it
 * creates the world, and TearDown destroys the world before it removes the sink, so messages from
 * both ends of the world's life can still be captured. The stepping helpers use mWorld and need it
 * to exist.
 */
#include "world_fixture.h"

#include <algorithm>

#include "engine/core/time.h"

namespace Testing {

void WorldFixture::SetUp() {
  mLog.clear();
  Engine::Log::SetEnabled(true);
  Engine::Log::SetLevel(Engine::LogLevel::Info);
  Engine::Log::SetSink([this](Engine::LogLevel level, std::string_view text) {
    mLog.push_back({level, std::string(text)});
  });
  mWorld = std::make_unique<Engine::World>();
}

void WorldFixture::TearDown() {
  mWorld.reset();
  Engine::Log::SetSink({});
}

void WorldFixture::Step(int frames, double frame_time) {
  for (int i = 0; i < frames; ++i) {
    mWorld->Step(frame_time);
  }
}

void WorldFixture::StepSeconds(double seconds, double frame_time) {
  // The 1e-9 absorbs rounding: if 30 frames of 1/60 s add up to slightly less than 0.5 s, no 31st
  // frame is run.
  const double end = Engine::Time::unscaledTime() + seconds - 1e-9;
  while (Engine::Time::unscaledTime() < end) {
    mWorld->Step(frame_time);
  }
}

bool WorldFixture::StepUntil(const std::function<bool()>& done, int max_frames, double frame_time) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) {
      return true;
    }
    mWorld->Step(frame_time);
  }
  return done();
}

bool WorldFixture::LogContains(const std::string& text) const {
  return std::any_of(mLog.begin(), mLog.end(),
                     [&](const Logged& l) { return l.text.find(text) != std::string::npos; });
}

int WorldFixture::LogCount(Engine::LogLevel level) const {
  return static_cast<int>(
      std::count_if(mLog.begin(), mLog.end(), [&](const Logged& l) { return l.level == level; }));
}

}  // namespace Testing
