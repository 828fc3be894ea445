/*
 * Runs the game from start-up to exit code: it creates the devices, then the world and the
 * application root, and steps the world until a quit, a closed window or the frame limit.
 * SetupDevices comes before SetupWorld because the render hooks need the renderer, and
 * SetupDisplay comes last because it reads the hub's save. With a fixed step each frame first
 * waits for background work, so runs can be repeated; otherwise frames follow the steady clock and
 * the display settings. After the loop come a late screenshot, the report, the recording and the
 * sortie's summary.
 */
#include "app/game.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <thread>

#include "ads/consent.h"
#include "ads/placement_network.h"
#include "app/ally_source.h"
#include "app/app_root.h"
#include "app/campaign_pilot.h"
#include "app/save_recovery.h"
#include "core/manager.h"
#include "core/param.h"
#include "core/util.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/wav_file.h"
#include "engine/core/application.h"
#include "engine/core/background_work.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/db/db_backends.h"
#include "engine/input/input_script.h"
#include "engine/input/input_system.h"
#include "engine/input/sdl_input.h"
#include "engine/math/random.h"
#include "engine/physics/physics.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/egl_offscreen.h"
#include "engine/render/render_backend.h"
#include "engine/render/window.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"
#include "frontend/title/title_scene.h"
#include "mission/autopilot.h"
#include "mission/game_scene.h"
#include "mission/sortie_summary.h"
#include "online/analytics.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/scene_manager.h"

namespace App {

namespace {

// How long a repeatable run waits for background work before a frame.
constexpr std::chrono::milliseconds kBackgroundWait{10000};

// The allies a command-line sortie asked for, from the ranking (house pilots where it is short);
// `fetching` holds while the fetch runs.
Engine::Task<> FetchSortieAllies(int best, std::vector<std::string> ids, bool* fetching) {
  // Clears the flag however the coroutine ends, by finishing or by an exception. If it stayed set,
  // the loop in Run would hold a fixed-step sortie until its time limit.
  struct Done {
    bool* flag;
    ~Done() { *flag = false; }
  } done{fetching};
  *fetching = true;
  const int candidates = co_await App::InstallSortieAllies(best, std::move(ids));
  // With a list of ids best is 0, so the warning appears only when a number of allies was asked
  // for.
  if (candidates < best) {
    Engine::Log::Warning("--allies " + std::to_string(best) + ": only " +
                         std::to_string(candidates) + " records with a trace to fly");
  }
}

// How long a fixed-step run waits at most, with its clock stopped, for the allies' fetch.
constexpr std::chrono::seconds kMaxFetchWait{20};

// Runs "NAME [VALUE]" lines once the first screen has opened.
Engine::Task<> RunCommandsWhenIdle(std::vector<std::string> commands) {
  // The hub and its scene manager are looked up on every check, since they may not exist yet when
  // the wait begins.
  co_await Engine::WaitUntil([] {
    auto* scenes = Manager::Instance() ? Manager::Instance()->Scene() : nullptr;
    return scenes && !scenes->IsBusy() && scenes->GetCurrentScene(Scene::Layer::Scenes);
  });
  for (const std::string& line : commands) {
    // Splits at the first space only: "NAME a b" passes "a b" as the value. Without a space the
    // whole line is the name and the value stays empty.
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    Command::Value value;
    if (space != std::string::npos) {
      value.mValues[""] = line.substr(space + 1);
    }
    // An unknown command is reported and the remaining ones still run.
    if (!Command::Execute(name, value)) {
      std::fprintf(stderr, "wingtrace: no debug command %s\n", name.c_str());
    }
  }
}

// Whether --ship-levels names a ship and stays within that ship's maximum levels.
bool ShipLevelsFit(std::optional<int> ship, const std::array<int, 4>& levels) {
  if (!ship) {
    std::fprintf(stderr, "wingtrace: --ship-levels needs --ship\n");
    return false;
  }
  const ::Game::PlayerData::Data* data = ::Game::PlayerData::Get(*ship);
  static const char* kNames[] = {"Cost", "Shield", "Beam", "Homing"};
  for (size_t i = 0; i < levels.size(); ++i) {
    // A ship without data, or a status without an entry, has a maximum of 0. The parser lets no
    // level below 1 through, so such a ship is refused.
    const int max = data && i < data->mMaxLevels.size() ? data->mMaxLevels[i] : 0;
    if (levels[i] > max) {
      std::fprintf(stderr, "wingtrace: --ship-levels: ship %d's %s goes up to %d\n", *ship,
                   kNames[i], max);
      return false;
    }
  }
  return true;
}

}  // namespace

// The options are kept as the game's own because set-up changes them: headless is switched on when
// no window opens, and a missing seed is filled in.
Game::Game(CommandLine options) : mOptions(std::move(options)) {}

Game::~Game() {
  // Flush and tear down while the hub and the devices still exist.
  mWorld.reset();
  mRender.reset();
  mAudio.reset();
  // SDL goes last because the window and the sound device released above may still use it.
  if (mSdlStarted) {
    Engine::SdlInput::Shutdown();
    SDL_Quit();
  }
}

// Fails only when the recording file cannot be opened. A missing window or renderer leads to a
// simpler substitute instead.
bool Game::SetupDevices() {
  // Device start-up chatter only in development runs.
  Engine::Log::SetLevel(mOptions.trace ? Engine::LogLevel::Info : Engine::LogLevel::Warning);
  Engine::Screen::SetSize(mOptions.window_width, mOptions.window_height);
  if (!mOptions.headless) {
    std::string error;
    Engine::WindowOptions window;
    window.width = mOptions.window_width;
    window.height = mOptions.window_height;
    auto created = Engine::Window::Create(window, &error);
    if (created) {
      // mWindow does not own the window. It points to the object mRender takes over on the next
      // line and is valid as long as mRender keeps it.
      mWindow = created.get();
      mRender = std::move(created);
      mSdlStarted = true;
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
      Engine::SdlInput::Init();
    } else {
      std::fprintf(stderr, "wingtrace: no window (%s); running headless\n", error.c_str());
      // Changing the option itself makes the later checks, such as those for sound and ad
      // networks, treat this run as headless too.
      mOptions.headless = true;
    }
  }
  if (mOptions.headless) {
    // Nobody reads a web page opened by a headless run (store, privacy, review).
    Engine::Application::SetOpenUrlHandler([](const std::string& url) {
      Engine::Log::Info("headless: not opening " + url);
      return false;
    });
  }
  if (!mRender) {
    std::string error;
    auto offscreen = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
    if (offscreen) {
      mRender = std::move(offscreen);
    } else {
      // Running without any renderer is normal for a headless run, so it is mentioned only if a
      // screenshot was asked for.
      if (!mOptions.screenshot.empty()) {
        std::fprintf(stderr, "wingtrace: no offscreen renderer (%s)\n", error.c_str());
      }
      mRender = std::make_unique<Engine::NullBackend>();
    }
  }
  if (!mOptions.record_audio.empty()) {
    std::string error;
    // Two channels at 48000 Hz. The device below takes its rate from this writer, so the two
    // cannot differ.
    mRecording = Engine::WavWriter::Create(mOptions.record_audio, 48000, 2, &error);
    if (!mRecording) {
      std::fprintf(stderr, "wingtrace: --record-audio: %s\n", error.c_str());
      return false;
    }
    auto device = std::make_unique<Engine::RecordingAudioDevice>(
        [writer = mRecording.get()](const float* samples, int frames) {
          writer->Write(samples, frames);
        },
        mRecording->SampleRate());
    mAudio = Engine::AudioEngine::Create(std::move(device));
    // Returns before the speaker set-up, so a recording is made with --mute and in headless runs
    // as well.
    return true;
  }
  const bool sound = !mOptions.mute && !mOptions.headless;
  if (sound && !SDL_WasInit(SDL_INIT_AUDIO)) {
    // The second operand keeps the flag set when a window already started SDL and only the audio
    // part fails; otherwise the destructor would skip the shutdown.
    mSdlStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 || mSdlStarted;
  }
  mAudio = Engine::AudioEngine::Create(sound ? Engine::AudioBackendKind::Sdl
                                             : Engine::AudioBackendKind::Silent);
  return true;
}

// A false result ends the run with exit code 2. The data directory is set first because the log,
// crash reports, analytics and save files are all placed in it.
bool Game::SetupWorld() {
  if (!mOptions.data_dir.empty()) {
    Engine::Paths::SetDataDirectory(mOptions.data_dir);
  }
  const auto& data = Engine::Paths::DataDirectory();
  Engine::Log::SetFile(data / "wingtrace.log");
  CrashReport::Install(data);
  Analytics::SetSinkFile(data / "analytics.jsonl");
  Util::SetTracing(mOptions.trace);
  // Every run is seeded, so that its summary can name the seed that
  // reproduces it.
  if (!mOptions.seed) {
    mOptions.seed = std::random_device{}();
  }
  // Seeded before the world exists, so random draws made during set-up repeat as well.
  Engine::Random::InitState(*mOptions.seed);

  mWorld = std::make_unique<Engine::World>();
  Engine::InstallRenderHooks(*mWorld, *mRender, [this]() -> const std::vector<Engine::UiDrawList>& {
    // The lists are built into a member because the hook returns a reference that has to outlive
    // the call.
    Engine::UiSystem::BuildDrawLists(*mWorld, mUi);
    return mUi;
  });
  if (!mWindow) {
    // Headless frames are drawn only when a screenshot wants them; the
    // visibility rules still run every frame.
    auto draw = std::move(mWorld->Hooks().render);
    // Wraps the installed hook instead of removing it. Run sets mDrawFrame before each step, and
    // this reads it during the step.
    mWorld->Hooks().render = [this, draw = std::move(draw)] {
      if (mDrawFrame) {
        draw();
      }
    };
  }
  Engine::Physics::Attach(*mWorld);
  Engine::InputSystem::Install(*mWorld);
  Engine::EventSystem::GetOrCreate();
  if (!mOptions.input_script.empty()) {
    std::string error;
    auto script = Engine::InputScript::LoadFile(mOptions.input_script, &error);
    if (!script) {
      std::fprintf(stderr, "wingtrace: %s: %s\n", mOptions.input_script.c_str(), error.c_str());
      return false;
    }
    Engine::InputSystem::PlayScript(std::move(*script));
  }

  RegisterAllTemplates();
  AppRootOptions root;
  const auto prefs_file = data / "prefs.sqlite";
  root.prefs = Engine::PrefStore::OpenFile(prefs_file);
  // Has to happen here, while root still holds the store. The path is kept until the application
  // object exists to carry the recovery component.
  const std::filesystem::path set_aside = SaveRecovery::Check(*root.prefs, prefs_file);
  root.keep_logging = mOptions.trace;
  root.debug = mOptions.debug;
  // Any one of the three is enough. A missing mission or level becomes 1, while a missing ship
  // leaves the saved selection as it is.
  if (mOptions.mission || mOptions.level || mOptions.ship) {
    // A sortie straight into the in-game screen, prepared as the title and
    // the selection screens would.
    const int mission = mOptions.mission.value_or(1);
    const int level = mOptions.level.value_or(1);
    const std::optional<int> ship = mOptions.ship;
    if (mOptions.ship_levels && !ShipLevelsFit(ship, *mOptions.ship_levels)) {
      return false;
    }
    root.first_scene = ::Game::Scene::kTypeName;
    const bool autopilot = mOptions.autopilot;
    const bool summary = autopilot || mOptions.summary;
    const uint32_t seed = *mOptions.seed;
    // Runs later, from inside the application root, so the local values are captured by copy.
    root.on_boot = [this, mission, level, ship, autopilot, summary, seed]() -> Engine::Task<> {
      // If the sortie cannot be prepared, neither autopilot nor summary is created and no allies
      // are fetched.
      if (!::Game::Manager::PrepareSortie(mission, level)) {
        return {};
      }
      if (auto* user = Manager::Instance()->User(); user && ship) {
        user->Area().selected_player_index = *ship;
        if (mOptions.ship_levels) {
          auto& levels = user->Area().player[*ship].status_levels;
          levels.assign(mOptions.ship_levels->begin(), mOptions.ship_levels->end());
        }
        // Stores the chosen ship and its levels in the user's save, so they remain after this run.
        user->Save();
      }
      if (autopilot) {
        Engine::GameObject::Create("Autopilot")->AddComponent<::Game::Autopilot>();
      }
      if (summary) {
        mSummary =
            Engine::GameObject::Create("SortieSummary")->AddComponent<::Game::SortieSummary>();
        mSummary->SetSeed(seed);
      }
      if (mOptions.allies_best > 0 || !mOptions.allies_ids.empty()) {
        // Handing back the fetch makes the first screen wait for it, so the allies are in place
        // before the sortie opens.
        return FetchSortieAllies(mOptions.allies_best, mOptions.allies_ids, &mFetchingAllies);
      }
      return {};
    };
  }
  // The title is still the first screen only if no direct sortie was set up above, so this does
  // not overwrite that sortie's boot function.
  if (mOptions.autopilot && root.first_scene == Scenes::Title::Scene::kTypeName) {
    const int sorties = mOptions.sorties.value_or(1);
    const uint32_t seed = *mOptions.seed;
    root.on_boot = [this, sorties, seed]() -> Engine::Task<> {
      mPilot =
          Engine::GameObject::Create("CampaignPilot")->AddComponent<CampaignPilot>(sorties, seed);
      return {};
    };
  }
  // --db, else the stored setting (a ranking server), else the file beside the save.
  std::string db_url = mOptions.db;
  if (db_url.empty() && root.prefs) {
    db_url = root.prefs->GetString(kRankingDatabaseKey, "");
  }
  if (db_url.empty()) {
    db_url = "sqlite:" + (data / "ranking.sqlite").string();
  }
  std::string db_error;
  root.db = Engine::Db::OpenBackend(db_url, db_error);
  // Tests for the prefix: rfind limited to position 0 matches "sqlite:" only at the very start. An
  // http address therefore counts as a server's database.
  root.db_embedded = db_url.rfind("sqlite:", 0) == 0 || db_url == "memory:";
  if (!root.db) {
    std::fprintf(stderr, "wingtrace: --db %s: %s; the ranking is offline\n", db_url.c_str(),
                 db_error.c_str());
    // The game goes on without a ranking. The flag keeps the null database from being taken as a
    // request for one in memory.
    root.db_refused = true;
  }
  root.lang = mOptions.lang;
  root.remote_config_override = data / "remote_config.json";
  // Headless runs touch no ad network and ask nothing unless asked to.
  root.ad_networks = !mOptions.headless || mOptions.ads;
  // The consent question belongs to the title: a sortie started from the
  // command line asks nothing (no answer yet means no ads in that run).
  root.consent_form = root.ad_networks && root.first_scene == Scenes::Title::Scene::kTypeName;
  if (!mOptions.ad_feed.empty()) {
    Ads::PlacementNetwork::Client::SetFeedAddress(mOptions.ad_feed);
  }
  // root is moved from here on, so everything that depends on its fields has to be settled above.
  Engine::GameObject* app = BuildAppRoot(std::move(root));
  if (!set_aside.empty()) {
    app->AddComponent<SaveRecovery>(set_aside);
  }
  if (!mOptions.consent.empty()) {
    // Written only now because the hub and its save come into being with the application root.
    Manager::Instance()->Save()->Set(
        Ads::ConsentForm::kAnswerKey,
        static_cast<int>(mOptions.consent == "allow" ? Ads::ConsentForm::Answer::Allowed
                                                     : Ads::ConsentForm::Answer::Refused));
  }
  if (!mOptions.commands.empty()) {
    // Nobody awaits this task, so it is let go and finishes by itself during the frames.
    RunCommandsWhenIdle(mOptions.commands).Forget();
  }
  SetupDisplay();
  return true;
}

void Game::SetupDisplay() {
  Save::Manager& save = *Manager::Instance()->Save();
  mDisplay = DisplaySettings::Read(save);
  // A value from the command line goes ahead of the stored one, for this run only: nothing is
  // written back to the save.
  mDisplay.samples = mOptions.msaa.value_or(mDisplay.samples);
  mDisplay.vsync = mOptions.vsync.value_or(mDisplay.vsync);
  mDisplay.frame_cap = mOptions.frame_cap.value_or(mDisplay.frame_cap);
  for (const char* key :
       {DisplaySettings::kSamplesKey, DisplaySettings::kVsyncKey, DisplaySettings::kFrameCapKey}) {
    save.AddListener(key, [this, key](const Save::Manager::Value&) {
      // The player's later choice wins over the command line's.
      const DisplaySettings stored = DisplaySettings::Read(*Manager::Instance()->Save());
      // As a string view the key is compared by its text, not by its address.
      const std::string_view changed = key;
      if (changed == DisplaySettings::kSamplesKey) {
        // Only the setting that changed is taken over. With --msaa 8, a player who switches vsync
        // keeps 8 samples for the rest of the run.
        mDisplay.samples = stored.samples;
      } else if (changed == DisplaySettings::kVsyncKey) {
        mDisplay.vsync = stored.vsync;
      } else {
        mDisplay.frame_cap = stored.frame_cap;
      }
      // The change is applied by Run before its next frame, not in the middle of the step that
      // saved it.
      mDisplayChanged = true;
    });
  }
  ApplyDisplay();
}

void Game::ApplyDisplay() {
  mRender->SetMultisampling(mDisplay.samples);
  mPacing.windowed = mWindow != nullptr;
  mPacing.vsync = mDisplay.vsync;
  mPacing.frame_cap = mDisplay.frame_cap;
  if (mWindow) {
    // Warns only if vsync was wanted; a refusal to switch it off is passed over.
    if (!mWindow->SetVsync(mDisplay.vsync) && mDisplay.vsync) {
      Engine::Log::Warning("the display driver refuses vsync; frames are paced by time");
    }
    // Read again on each call because the window may have moved to a display with another rate.
    mPacing.display_hz = mWindow->RefreshRate();
  }
  mDisplayChanged = false;
}

// False means the window or the system asked to quit, and Run then leaves its loop.
bool Game::PollEvents() {
  if (!mSdlStarted) {
    return true;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      return false;
    }
    // Key repeats are excluded, so holding F11 or Alt+Enter switches full screen once instead of
    // back and forth.
    if (mWindow && event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
        (event.key.keysym.sym == SDLK_F11 ||
         (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)))) {
      mWindow->ToggleFullscreen();
      // Keeps the key away from the game, where Enter could also press something.
      continue;
    }
    if (mWindow) {
      mWindow->HandleEvent(event);
      // Another display may refresh at another rate.
      mDisplayChanged |=
          event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED;
    }
    Engine::SdlInput::HandleEvent(event);
  }
  return true;
}

namespace {

// Whether a file can be written at `path`, checked before the run so that a
// long run does not end without its screenshot. Leaves no file behind.
bool CanWriteFile(const std::string& path, std::string& error) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    error = "is a directory";
    return false;
  }
  // Noted before the file is opened, because opening creates it and only a newly created file may
  // be removed again.
  const bool existed = std::filesystem::exists(path, code);
  // Append mode tests for write access without emptying a file that is already there.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::fclose(file);
  if (!existed) {
    std::filesystem::remove(path, code);
  }
  return true;
}

}  // namespace

int Game::Run() {
  if (std::string error;
      !mOptions.screenshot.empty() && !CanWriteFile(mOptions.screenshot, error)) {
    std::fprintf(stderr, "wingtrace: cannot write the screenshot %s: %s\n",
                 mOptions.screenshot.c_str(), error.c_str());
    return 2;
  }
  if (!SetupDevices()) {
    return 1;
  }
  if (!SetupWorld()) {
    return 2;
  }

  using Clock = std::chrono::steady_clock;
  // 0 stands for real time. It cannot clash with a given step because the parser accepts only
  // values above 0.
  const double fixed_dt = mOptions.fixed_dt.value_or(0);
  const auto start = Clock::now();
  auto last = start;
  bool screenshot_written = false;
  while (!Engine::Application::IsQuitRequested()) {
    // Checked before the frame, so --frames 0 runs none.
    if (mOptions.frames && mFrames >= *mOptions.frames) {
      break;
    }
    if (!PollEvents()) {
      break;
    }
    if (mDisplayChanged) {
      ApplyDisplay();
    }
    if (fixed_dt > 0 && mFetchingAllies && Clock::now() - start < kMaxFetchWait) {
      // The allies' fetch is a chain of database answers and waits: with the clock stopped and
      // no frame counted, a seeded sortie starts at the same game time however it goes.
      mWorld->Step(0, -1);
      // A short sleep keeps this wait from using a whole processor core.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    double dt = fixed_dt;
    // Stays at -1 in a fixed-step run, which has no real time to pass on.
    double now = -1;
    if (fixed_dt > 0 && !Engine::BackgroundWork::WaitIdle(kBackgroundWait)) {
      // A repeatable run takes the results of background work on the frame after it began.
      Engine::Log::Warning("background work still running after " +
                           std::to_string(kBackgroundWait.count()) + " ms; frames go on");
    }
    if (fixed_dt <= 0) {
      // Real time, paced by the display settings (the fixed physics step
      // does not depend on the frame rate).
      mPacing.target_frame_rate = Engine::Application::targetFrameRate();
      // Sleeps until the shortest allowed frame has passed since the last one began, about 16.7 ms
      // at 60 frames per second. After a slower frame that moment is already past and the sleep
      // ends at once.
      if (const double min_frame = mPacing.MinFrameSeconds(); min_frame > 0) {
        std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(min_frame)));
      }
      // Read after the sleep, so dt covers the whole frame including the wait.
      auto t = Clock::now();
      dt = std::chrono::duration<double>(t - last).count();
      now = std::chrono::duration<double>(t - start).count();
      last = t;
    }
    // mFrames counts finished frames: with --frames 10 the last one starts at 9.
    const bool last_frame = mOptions.frames && mFrames + 1 >= *mOptions.frames;
    const std::optional<std::filesystem::path> periodic = PeriodicScreenshot();
    // Has to be set before the step, since the render hook reads it while the step runs.
    mDrawFrame = (last_frame && !mOptions.screenshot.empty()) || periodic;
    mWorld->Step(dt, now);
    if (mSummary) {
      mSummary->AfterFrame();
    }
    if (mPilot) {
      mPilot->AfterFrame();
    }
    mAudio->Update();
    mFrames++;
    if (periodic) {
      std::error_code error;
      // An error here is not reported; a folder that already exists is the usual case.
      std::filesystem::create_directories(periodic->parent_path(), error);
      mRender->SaveScreenshot(*periodic);
    }
    if (mDrawFrame && last_frame && !mOptions.screenshot.empty()) {
      screenshot_written = mRender->SaveScreenshot(mOptions.screenshot);
    }
    if (mWindow) {
      // Comes after the screenshots because the back buffer's contents are undefined once it has
      // been swapped.
      mWindow->SwapBuffers();
    }
  }
  if (!mOptions.screenshot.empty() && (!mOptions.frames || mFrames < *mOptions.frames)) {
    // The run ended early (quit or a finished sortie): draw its last state.
    mDrawFrame = true;
    // A step of zero seconds draws the scene without moving the game on.
    mWorld->Step(0, -1);
    screenshot_written = mRender->SaveScreenshot(mOptions.screenshot);
  }
  Report();
  FinishRecording();
  // Set only for a sortie started directly. A campaign has already printed one line per sortie
  // through its pilot.
  if (mSummary) {
    std::fprintf(stdout, "%s\n", mSummary->Summary().c_str());
    if (!mOptions.trace_out.empty()) {
      std::ofstream out(mOptions.trace_out, std::ios::binary | std::ios::trunc);
      out << mSummary->TraceText() << '\n';
      // Tested after writing, so a file that could not be opened is caught here as well.
      if (!out) {
        std::fprintf(stderr, "wingtrace: cannot write the trace to %s\n",
                     mOptions.trace_out.c_str());
        return 1;
      }
    }
  }
  if (!mOptions.screenshot.empty() && !screenshot_written) {
    std::fprintf(stderr, "wingtrace: no screenshot written to %s (%s renderer)\n",
                 mOptions.screenshot.c_str(), mRender->Name());
    return 1;
  }
  return 0;
}

// A recording that fails to close is reported, but the exit code of the run stays the same.
void Game::FinishRecording() {
  if (!mRecording) {
    return;
  }
  if (!mRecording->Close()) {
    std::fprintf(stderr, "wingtrace: --record-audio %s: %s\n", mOptions.record_audio.c_str(),
                 mRecording->Error().c_str());
    return;
  }
  std::fprintf(stdout, "wingtrace: recorded %.2f s of audio (%lld frames at %d Hz) to %s\n",
               mRecording->Seconds(), static_cast<long long>(mRecording->FramesWritten()),
               mRecording->SampleRate(), mOptions.record_audio.c_str());
}

// Asked once per frame, before the step, so that the frame is drawn if a shot is due. Without the
// hub or its screenshot component there is none.
std::optional<std::filesystem::path> Game::PeriodicScreenshot() {
  auto* hub = Manager::Instance();
  auto* shots = hub ? hub->GetGameObject()->GetComponent<DebugUI::Screenshot>() : nullptr;
  return shots ? shots->Take(Engine::Time::time()) : std::nullopt;
}

void Game::Report() const {
  // Stands if the hub is missing or no screen is open when the run ends.
  std::string top = "none";
  if (auto* hub = Manager::Instance(); hub && hub->Scene()) {
    if (auto* scene = hub->Scene()->GetCurrentScene(Scene::Layer::Scenes)) {
      top = scene->TypeName();
    }
  }
  std::fprintf(stdout, "wingtrace: ran %lld frames %s (%s renderer); screen on top: %s\n", mFrames,
               mWindow ? "in a window" : "headless", mRender->Name(), top.c_str());
}

}  // namespace App
