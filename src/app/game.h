#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "engine/core/frame_pacing.h"
#include "engine/core/object.h"
#include "engine/render/draw_list.h"
#include "persistence/display_settings.h"

namespace Engine {
class AudioEngine;
class WavWriter;
class RenderBackend;
class Window;
class World;
}  // namespace Engine

namespace Game {
class SortieSummary;
}

namespace App {

class CampaignPilot;

// One run of the game: the data directory, crash reports, the devices
// (window or offscreen target, input, audio), the world with its root
// object, and the frame loop until quit or the frame limit.
class Game {
 public:
  // The stored setting that names the ranking database when --db does not
  // (a URL as --db takes, such as http://HOST:PORT for a ranking server).
  static constexpr const char* kRankingDatabaseKey = "setting_ranking_database";

  explicit Game(CommandLine options);
  ~Game();

  // Returns the process exit status.
  int Run();

 private:
  bool SetupDevices();
  bool SetupWorld();
  bool PollEvents();
  // The stored picture settings under this run's command-line choices, and
  // the listeners that take a later stored change.
  void SetupDisplay();
  // Hands mDisplay to the renderer, the window and the frame pacing.
  void ApplyDisplay();
  void Report() const;
  // Completes the --record-audio file and says what it holds.
  void FinishRecording();
  // The debug screenshot due this frame, if any.
  std::optional<std::filesystem::path> PeriodicScreenshot();

  CommandLine mOptions;
  std::unique_ptr<Engine::WavWriter> mRecording;  // outlives mAudio, which feeds it
  std::unique_ptr<Engine::World> mWorld;
  std::unique_ptr<Engine::AudioEngine> mAudio;
  std::unique_ptr<Engine::RenderBackend> mRender;
  Engine::Window* mWindow = nullptr;  // mRender when windowed
  std::vector<Engine::UiDrawList> mUi;
  DisplaySettings mDisplay;
  Engine::FramePacing mPacing;
  bool mDisplayChanged = false;  // a stored setting changed since the last frame
  Engine::Ref<::Game::SortieSummary> mSummary;
  Engine::Ref<CampaignPilot> mPilot;  // --autopilot through the screens
  long long mFrames = 0;
  bool mDrawFrame = false;  // headless: draw this frame (for a screenshot)
  bool mSdlStarted = false;
  // A command-line sortie's allies are being fetched; the first screen waits for them.
  bool mFetchingAllies = false;
};

}  // namespace App
