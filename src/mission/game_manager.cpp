/*
 * Runs one sortie as a state machine, from loading the stage to its end. PrepareSortie replaces
 * the single instance and sets mission and level; Setup then prepares the stage and the time limit
 * and, through Retry, the ship and its allies, and enters InGame. The first OnDead or OnClear
 * leaves InGame, which shuts out the other, and finishes in a task bound to the object's destroy
 * token. ChangeState reports each step to the handler given to Setup. Allies are made from
 * AllyDatas, whose entries take back how each flight ended.
 */
#include "mission/game_manager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/manager.h"
#include "core/time_scale.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/random.h"
#include "input/player_input_receiver.h"
#include "input/vpad.h"
#include "mission/autopilot.h"
#include "mission/game_view.h"
#include "mission/mission_services.h"
#include "mission/stage_start.h"
#include "mission/subtitle_text.h"
#include "mission/to_go_icon.h"
#include "mission/world_info.h"
#include "online/achieve_data.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/loader.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"
#include "scene/setting.h"
#include "ships/ally.h"
#include "ships/player.h"
#include "stage/stage.h"
#include "stage/stage_manager.h"
#include "ui/text_widgets.h"

namespace Game {
namespace {

// Seconds a level keeps at least, however far the configuration shortens it.
constexpr int kMinTimeLimit = 10;
// The tutorial switch, and the game time before a first-play prompt opens.
constexpr const char* kTutorialKey = "IsTutorial";
constexpr int kPromptDelayMs = 2500;

// Null when there is no sound manager, so callers test the channel before playing.
App::Sound::Channel* Channel(App::Sound::Manager::Type type) {
  auto* sound = App::Manager::Instance()->Sound();
  return sound ? sound->Get(type) : nullptr;
}

App::TimeScale* Scale() {
  return App::Manager::Instance()->TimeScale();
}

// Compares by type name, since ShowPrompt knows its scene only by that; an empty layer counts as
// not on top.
bool IsTop(const App::Scene::Manager& scenes, const std::string& type_name) {
  const App::Scene::Base::Scene* top = scenes.GetCurrentScene(App::Scene::Layer::Scenes);
  return top && type_name == top->TypeName();
}

}  // namespace

Manager* Manager::mInstance = nullptr;
Manager::RecordFinder Manager::mRecordFinder;

Manager::Manager() : mStats(std::make_unique<Game::Stats>()) {
  mInstance = this;
  InstallMissionServices();
}

Manager::~Manager() {
  // A successor may already have registered itself by the time this runs, and its pointer must
  // survive.
  if (mInstance == this) {
    mInstance = nullptr;
  }
}

Manager* Manager::Create() {
  Engine::GameObject* go = App::Loader::Manager::Instantiate(kAddress, nullptr, {});
  return go ? go->GetComponent<Manager>() : nullptr;
}

void Manager::Destroy() {
  if (!mInstance) {
    return;
  }
  Engine::Destroy(mInstance->GetGameObject());
  // Cleared here as well, so that Instance() is null from now on whenever the object itself goes
  // away.
  mInstance = nullptr;
}

void Manager::RegisterCommands() {
  App::Command::AddCmd(kNoDead, {}, false, false, "#debug_help_nodead");
  App::Command::AddCmd(kNoTimeover, {}, false, false, "#debug_help_notimeover");
  // CreateAllys takes a negative value as no cap.
  App::Command::AddCmd(kAllyMax, {}, -1, false, "#debug_help_allymax");
  App::Command::AddCmd(kEnemyMax, {}, 10, false, "#debug_help_enemymax");
  App::Command::AddCmd(kStartPosZ, {}, 0.0f, false, "#debug_help_startposz");
  App::Command::AddCmd(Ally::kCmdDrawTrace, {}, false, false, "#debug_help_drawallytrace");
  Game::Stats::RegisterCommand();
  App::VPad::RegisterCommands();
}

// Mission and level have to be set before Setup runs, which looks up the saved level and the stage
// data by them. Returns null when the manager cannot be made.
Manager* Manager::PrepareSortie(int mission, int level) {
  Destroy();
  RegisterCommands();
  Manager* manager = Create();
  if (manager) {
    manager->Stats().SetStageId(mission);
    manager->Stats().StageLevel = level;
  }
  return manager;
}

const char* Manager::StateName(State state) {
  // The names follow the order of State; a new state needs its name here and a higher bound below,
  // or it prints as "?".
  static const char* kNames[] = {"Ready",       "InGame", "Over",      "Clear",
                                 "ToNextStage", "Reward", "ToRanking", "ToStageSelect"};
  const int i = static_cast<int>(state);
  return i >= 0 && i < 8 ? kNames[i] : "?";
}

Engine::Transform* Manager::MapRoot() const {
  return StageMng ? StageMng->OnMapRoot : nullptr;
}

Game::Player* Manager::Player() const {
  return StageMng ? StageMng->Player() : nullptr;
}

void Manager::ChangeState(State state) {
  APP_TRACE(std::string(StateName(mState)) + "->" + StateName(state));
  // The handler runs before mState is assigned, so code it calls still finds the old state, and a
  // ChangeState made inside it would be overwritten on return.
  if (mOnChangeState) {
    mOnChangeState(mState, state);
  }
  mState = state;
}

Engine::Task<> Manager::Setup(StateHandler on_change_state) {
  mOnChangeState = std::move(on_change_state);
  // One continue may be offered per Setup; OnDeadCo sets the flag when it offers it.
  mIsContinued = false;

  // Counters: score 0, the saved best of this mission and level, time 9999.
  const App::SaveData::Area::Stage::Level* saved = mStats->LevelSaveData();
  mStats->Set(0, saved ? saved->score : 0, -1, 9999, -1, -1, -1, 0);

  App::Command::AddCmd(
      "Dead",
      [](const App::Command::Value&) {
        // The commands look the manager up when they are run instead of capturing this one,
        // because they can stay registered after it is gone.
        if (Manager* m = Instance(); m && m->Player()) {
          m->Player()->Damage(0, nullptr, true);
        }
      },
      std::nullopt, false, "#debug_help_dead");
  App::Command::AddCmd(
      "Clear",
      [](const App::Command::Value&) {
        if (Manager* m = Instance()) {
          m->OnClear();
        }
      },
      std::nullopt, false, "#debug_help_clear");
  co_await OnReady();
}

Engine::Task<> Manager::OnReady() {
  if (!StageMng) {
    Engine::Log::Error("Game::Manager: no stage manager registered");
    co_return;
  }
  StageMng->Reset();
  co_await Engine::NextFrame();

  const int stage = mStats->StageId();
  const int level = mStats->StageLevel;
  const Stage::StageData::Data* data = mStats->CurrentStageData();
  if (auto* bgm = Channel(App::Sound::Manager::Type::Bgm); bgm && data) {
    bgm->Play("Bgm/" + data->mBgm, 1, true);
  }
  StageMng->Setup(stage, level);

  int time_add = 0;
  if (auto* config = App::Manager::Instance()->RemoteConfig()) {
    time_add = config->GetInt("mission_time_add");
  }
  // The configuration keeps the addition within an hour either way; a level
  // keeps a time limit however far it is shortened.
  const int time_limit = data ? std::max(data->mTime + time_add, kMinTimeLimit) : 0;
  mStats->Set(-1, -1, stage, static_cast<float>(time_limit), -1, -1, -1, -1);
  // Retry finds the ship through the stage manager and enters InGame, where Update starts to count
  // the time down, so the stage and the limit must be in place before it.
  Retry();
  if (GameView && GameView->GetStageStart()) {
    GameView->GetStageStart()
        ->Show(stage, level)
        .WithToken(GetGameObject()->DestroyToken())
        .Forget();
  }
  // Not awaited, so that Setup returns while the prompts wait for their moment; the token ends the
  // task with the object it uses.
  FirstPlayPrompts().WithToken(GetGameObject()->DestroyToken()).Forget();
}

Engine::Task<> Manager::FirstPlayPrompts() {
  // The prompts ask a player; the built-in pilot's pad needs no mapping.
  if (Autopilot::IsFlying()) {
    co_return;
  }
  auto* hub = App::Manager::Instance();
  App::Save::Manager* save = hub->Save();
  App::User* user = hub->User();
  // Remembers whether the first prompt has already used up the delay. On a first play with an
  // unmapped gamepad the control prompt opens after 2.5 seconds and the gamepad prompt follows as
  // soon as it closes.
  bool shown = false;
  if (user && save && user->PlayCount() == 1 && save->GetBool(kTutorialKey, true)) {
    co_await Engine::DelayMs(kPromptDelayMs);
    // The sortie may have ended during the delay, and a prompt must not open over its end.
    if (!IsInGame()) {
      co_return;
    }
    co_await ShowPrompt(App::Scene::ScreenName::kSetting,
                        App::Scene::Setting::Arg{App::Scene::Setting::Type::Control});
    // Read only after the prompt has closed, so the event reports the player's choice.
    const bool reverse = save->GetBool(Game::Player::kControlReverseKey, false);
    Analytics::SetEvent(std::string("game_contol_") + (reverse ? "reverse" : "normal"));
    shown = true;
  }
  if (!App::Scene::Setting::Gamepad::IsSetup() &&
      App::Input::PlayerInputReceiver::IsConnectedGamepad()) {
    if (!shown) {
      co_await Engine::DelayMs(kPromptDelayMs);
    }
    if (!IsInGame()) {
      co_return;
    }
    co_await ShowPrompt(App::Scene::ScreenName::kSettingGamepad, {});
    Analytics::SetEvent("game_contol_gamepad");
  }
}

// Opens a scene over the game, freezes the game while it is up and returns once it has closed. A
// scene that cannot be added returns before the time scale is touched, so the game does not freeze
// behind a missing prompt.
Engine::Task<> Manager::ShowPrompt(const char* type_name, std::any arg) {
  App::Scene::Manager* scenes = App::Manager::Instance()->Scene();
  if (!scenes || !scenes->AddByName(type_name, App::Scene::Layer::Scenes, std::move(arg))) {
    Engine::Log::Error(std::string("no scene type named ") + type_name);
    co_return;
  }
  if (auto* scale = Scale()) {
    scale->Set(App::TimeScale::Type::Scene, 0);
  }
  // The lambdas capture only pointers: they are temporaries of the awaits.
  const std::string name = type_name;
  const std::string* wanted = &name;
  // The scene need not be on top right after it was added. Without this wait the next one could be
  // satisfied at once and the game would run on under the prompt.
  co_await Engine::WaitUntil([scenes, wanted] { return IsTop(*scenes, *wanted); });
  co_await Engine::WaitUntil(
      [scenes, wanted] { return !IsTop(*scenes, *wanted) && !scenes->IsBusy(); });
  if (auto* scale = Scale()) {
    scale->Reset(App::TimeScale::Type::Scene);
  }
}

// Starts play on a stage that is already set up: equips the ship, enters InGame, rebuilds the ship
// list and lets time run. It does not touch the clock or the score, which the caller sets
// beforehand.
void Manager::Retry() {
  Game::Player* player = Player();
  auto* user = App::Manager::Instance()->User();
  if (player && user) {
    const auto& levels = user->Area().CurrentPlayer().status_levels;
    const int shield = levels[static_cast<int>(PlayerData::StatusType::Shield)];
    const int beam = levels[static_cast<int>(PlayerData::StatusType::Beam)];
    const int homing = levels[static_cast<int>(PlayerData::StatusType::Homing)];
    // The order here is beam, homing, shield, not the order of the lines above; all three are
    // plain ints, so a mix-up would still compile.
    player->Setup(VPad, beam, homing, shield);
    player->StartControl();
    // The record carries the levels flown; it is sent with the sortie's end.
    if (::Ranking* ranking = App::Manager::Instance()->Ranking()) {
      if (Ranking::Data* record = ranking->MyData()) {
        record->cost_lv = levels[static_cast<int>(PlayerData::StatusType::Cost)];
        record->vulcan_lv = beam;
        record->homing_lv = homing;
        record->shield_lv = shield;
      }
    }
  }
  ChangeState(State::InGame);

  // The ship list starts with the player's ship; allies join from the
  // ranking records chosen in the briefing.
  mAllys.clear();
  // Allies are appended behind the player's ship, which therefore wins a tie in GetNearestAllys.
  if (player) {
    mAllys.emplace_back(player);
  }
  CreateAllys();

  if (GameView && GameView->GetToGoIcon()) {
    GameView->GetToGoIcon()->Setup();
  }
  if (auto* scale = Scale()) {
    // OnDeadCo leaves this scale at 0, and a mission started again after it would otherwise stand
    // still.
    scale->Reset(App::TimeScale::Type::Scene);
  }
}

void Manager::Update() {
  // UpdateTime is reached only in InGame and without the no-timeover command, so the clock stands
  // still in the other cases, not just the check.
  if (!GameView || mState != State::InGame || App::Command::GetBool(kNoTimeover)) {
    return;
  }
  if (mStats->UpdateTime() <= 0) {
    OnDead(0, true);
  }
}

// Ends the sortie as lost, by a shot-down ship or by the clock. Only the first call in InGame
// counts; later hits, a timeout or a clear find the state at Over and are ignored.
void Manager::OnDead(float delay_sec, bool is_timeover) {
  if (mState != State::InGame) {
    return;
  }
  if (is_timeover) {
    int targets_left = 0;
    // Without a callback the event reports 0 targets.
    if (onTargetsLeft) {
      targets_left = onTargetsLeft();
    }
    Analytics::SetEvent("game_ingame_timeover", "target_num", targets_left);
  } else {
    Analytics::SetEvent("game_ingame_gameover", "time", mStats->Time());
  }
  ChangeState(State::Over);
  OnDeadCo(delay_sec).WithToken(GetGameObject()->DestroyToken()).Forget();
}

Engine::Task<> Manager::OnDeadCo(float delay_sec) {
  if (GameView) {
    GameView->StopControl();
  }
  if (Game::Player* player = Player()) {
    player->StopControl();
  }
  // Saved before the first wait, so the score is kept even if the object is destroyed during the
  // pauses below.
  mStats->SaveTopScore();
  if (auto* bgm = Channel(App::Sound::Manager::Type::Bgm)) {
    bgm->Play("Bgm/gameover");
  }
  // Real time, so that the pause has its full length whatever the game's time scale is.
  co_await Engine::Delay(delay_sec, Engine::TimeKind::Realtime);
  if (GameView && GameView->FlyText()) {
    // A timeout arrives with no time left, which is what tells the two texts apart.
    const char* text = mStats->Time() > 0 ? "#flytext_gameover" : "#flytext_timeover";
    GameView->FlyText()
        ->Setup(text, 2.0f, "", true)
        .WithToken(GetGameObject()->DestroyToken())
        .Forget();
  }
  if (auto* scale = Scale()) {
    scale->Set(App::TimeScale::Type::Scene, 0);
  }
  // The scale was just set to 0, so a wait in game time would not end.
  co_await Engine::DelayMs(2000, Engine::TimeKind::Realtime);
  // The flag is tested first, so a second loss after a continue goes straight to the ranking
  // without asking the callback.
  if (!mIsContinued && onCanOfferContinue && onCanOfferContinue()) {
    // The continue restores this score when the mission starts again.
    mIsContinued = true;
    // Stored before the state changes, because the handler that reacts to Reward runs inside
    // ChangeState.
    mStats->Set(-1, -1, -1, -1, -1, mStats->Score(), -1, -1);
    ChangeState(State::Reward);
    co_return;
  }
  ChangeState(State::ToRanking);
}

// Ends the sortie as won. Leaving InGame here means that a second call, or a hit in the same
// frame, can neither count the achievement twice nor turn the win into a loss.
void Manager::OnClear() {
  if (mState != State::InGame) {
    return;
  }
  Analytics::SetEvent("game_ingame_clear", "time", mStats->Time());
  // The key joins mission and level: mission 2 at level 3 counts under "m2_clear3".
  App::Scene::Achieve::AchieveData::Add(
      "m" + std::to_string(mStats->StageId()) + "_clear" + std::to_string(mStats->StageLevel), 1);
  ChangeState(State::Clear);
  OnClearTask().WithToken(GetGameObject()->DestroyToken()).Forget();
}

Engine::Task<> Manager::OnClearTask() {
  if (GameView) {
    GameView->StopControl();
  }
  if (Game::Player* player = Player()) {
    player->StopControl();
  }
  // The cleared level opens the next one of the same mission.
  if (App::SaveData::Area::Stage::Level* saved = mStats->LevelSaveData()) {
    saved->is_clear = true;
    const int level = mStats->StageLevel;
    // Levels count from 1 and the array from 0, so the level's own number is the index of the next
    // one: clearing level 3 opens levels[3], the fourth entry. Levels above 9 open nothing but are
    // still saved as cleared.
    if (level <= 9) {
      App::Manager::Instance()
          ->User()
          ->Area()
          .stage[mStats->StageId() - 1]
          .levels[level]
          .is_enable = true;
    }
    App::Manager::Instance()->User()->Save();
  }
  if (auto* bgm = Channel(App::Sound::Manager::Type::Bgm)) {
    bgm->Play("Bgm/clear");
  }
  SubtitleText::TalkOperator("#ope_mission_clear", static_cast<int>(Subtitle::MissionClear), 3.0f,
                             false);
  if (auto* scenes = App::Manager::Instance()->Scene()) {
    if (!scenes->AddByName(App::Scene::ScreenName::kResult)) {
      Engine::Log::Error(std::string("no scene type named ") + App::Scene::ScreenName::kResult);
    }
  }
  co_await Engine::NextFrame();
}

// Installs the lookup from a record id to its record, used for creating allies and, through a
// hook, for subtitles. An empty finder removes the hook too.
void Manager::SetRecordFinder(RecordFinder finder) {
  mRecordFinder = std::move(finder);
  if (!mRecordFinder) {
    SubtitleText::onFindRecord = nullptr;
    return;
  }
  SubtitleText::onFindRecord = [](const std::string& id, int& player_id, std::string& name) {
    // Reads the static finder at call time and captures nothing. When there is no record the
    // output arguments stay as they were.
    const std::optional<AllyRecord> record = mRecordFinder ? mRecordFinder(id) : std::nullopt;
    if (!record) {
      return false;
    }
    player_id = record->player_id;
    name = record->name;
    return true;
  };
}

// Builds a record from parsed JSON, or returns nothing. Only a non-empty id is required: a missing
// field keeps its default, while a field of the wrong type rejects the whole record. The fields
// trace_left_out and trace_time are not read here and keep their defaults.
std::optional<AllyRecord> Manager::ReadAllyRecord(const Engine::Json& j) {
  if (!j.is_object()) {
    return std::nullopt;
  }
  AllyRecord r;
  auto text = [&j](const char* key, std::string& out) {
    if (!j.contains(key)) {
      return true;
    }
    if (!j[key].is_string()) {
      return false;
    }
    out = j[key].get<std::string>();
    return true;
  };
  auto number = [&j](const char* key, int& out) {
    if (!j.contains(key)) {
      return true;
    }
    const Engine::Json& v = j[key];
    // The range is checked in 64 bits before narrowing, so 3000000000 is rejected instead of
    // wrapping to a negative int; 1.5 fails as a non-integer.
    if (!v.is_number_integer() || v.get<int64_t>() < std::numeric_limits<int>::min() ||
        v.get<int64_t>() > std::numeric_limits<int>::max()) {
      return false;
    }
    out = v.get<int>();
    return true;
  };
  if (!text("id", r.id) || r.id.empty() || !text("name", r.name) || !text("trace", r.trace) ||
      !number("score", r.score) || !number("player_id", r.player_id) ||
      !number("cost_lv", r.cost_lv) || !number("shield_lv", r.shield_lv) ||
      !number("vulcan_lv", r.vulcan_lv) || !number("homing_lv", r.homing_lv) ||
      !number("good", r.good) || !number("defeat", r.defeat)) {
    return std::nullopt;
  }
  return r;
}

// Chooses who flies along. Given ids win outright: they are taken in their order, without regard
// to `best` and without a look at the records. Otherwise the `best` highest scores among records
// with a flight are taken, and a `best` of 0 or less picks nobody.
std::vector<AllyData> Manager::PickAllies(const std::vector<AllyRecord>& records, int best,
                                          const std::vector<std::string>& ids) {
  std::vector<AllyData> picked;
  if (!ids.empty()) {
    for (const std::string& id : ids) {
      picked.push_back({id, 0, "", ""});
    }
    return picked;
  }
  // Pointers into `records` spare copying the trace texts while sorting.
  std::vector<const AllyRecord*> with_trace;
  for (const AllyRecord& r : records) {
    if (!r.trace.empty() || r.trace_left_out) {
      with_trace.push_back(&r);
    }
  }
  // A stable sort keeps equal scores in list order: of 50, 90 and 90 with `best` 2, both 90s are
  // picked, the one listed first leading.
  std::stable_sort(with_trace.begin(), with_trace.end(),
                   [](const AllyRecord* a, const AllyRecord* b) { return a->score > b->score; });
  for (size_t i = 0; i < with_trace.size() && static_cast<int>(i) < best; ++i) {
    picked.push_back({with_trace[i]->id, 0, "", ""});
  }
  return picked;
}

// Tries each chosen ally in turn and leaves in mEnd either the flying mark or the reason why none
// was made. It runs again on each Retry, so the kill counts start from 0.
void Manager::CreateAllys() {
  // The debug cap; no cap while the value is not registered.
  const int max = App::Command::GetString(kAllyMax).empty() ? -1 : App::Command::GetInt(kAllyMax);
  int created = 0;
  for (AllyData& data : AllyDatas) {
    data.mDefeatNum = 0;
    // Only allies that really fly use up the cap. With a cap of 2 and four chosen, of whom the
    // first has no record, the second and third fly and the fourth is over the cap.
    if (max >= 0 && created >= max) {
      data.mEnd = "over_ally_max";
      continue;
    }
    const std::optional<AllyRecord> record = mRecordFinder ? mRecordFinder(data.mId) : std::nullopt;
    if (!record) {
      APP_TRACE("Ally " + data.mId + ": no ranking record");
      data.mEnd = "no_record";
      continue;
    }
    CreateAlly(data, *record);
    // CreateAlly returns nothing; its result is read from mEnd, which it sets on every path.
    if (data.mEnd == AllyEndName(Ally::End::Flying)) {
      ++created;
    }
  }
}

void Manager::CreateAlly(AllyData& data, const AllyRecord& record) {
  data.mName = record.name;
  std::string error;
  // The trace is loaded before the ship is made, so a bad one leaves no ship behind in the stage.
  std::unique_ptr<Tracer> tracer = Ally::LoadTrace(record.trace, &error);
  if (!tracer) {
    Engine::Log::Warning("Ally " + record.id + " (" + record.name + ") not created: " + error);
    data.mEnd = "bad_trace";
    return;
  }
  Ally* ally = Ally::Create(record.player_id, MapRoot(), Engine::Vector3::Zero());
  if (!ally) {
    Engine::Log::Warning("Ally " + record.id + ": no ship model " +
                         std::to_string(record.player_id));
    data.mEnd = "bad_ship";
    return;
  }
  Ally::Arg arg;
  arg.mAllyDataId = data.mId;
  arg.mName = record.name;
  arg.mStartTime = Engine::Random::Global().Range(0.0f, 0.5f);
  arg.mShieldLevel = record.shield_lv;
  arg.mVulcanLevel = record.vulcan_lv;
  arg.mHomingLevel = record.homing_lv;
  // The tracer has a single owner and moves on with the argument; neither may be used here after
  // Setup.
  arg.mTracer = std::move(tracer);
  ally->Setup(std::move(arg));
  data.mEnd = AllyEndName(Ally::End::Flying);
  const std::string id = data.mId;
  // The callback keeps a copy of the id and searches the list again, because a reference to the
  // entry would dangle if AllyDatas were refilled during the flight.
  ally->onDead = [this, id](Ally& dead) {
    for (AllyData& d : AllyDatas) {
      if (d.mId == id) {
        d.mEnd = AllyEndName(dead.EndCause());
      }
    }
    SubtitleText::TalkAlly("dead", static_cast<int>(Subtitle::Middle));
  };
  mAllys.emplace_back(ally);

  // The name over the ship, in front of the camera and within reach.
  if (GameView && GameView->WorldInfoRoot()) {
    WorldInfo::Arg label;
    label.prefab_name = kAllyLabel;
    label.parent = GameView->WorldInfoRoot();
    label.target = ally->GetTransform();
    label.offset = {0.0f, 4.0f, 0.0f};
    label.distace = Ally::kLabelDistance;
    // The label is optional: if it cannot be made, the ally flies on without a name.
    if (WorldInfo* info = WorldInfo::Create(label); info && !info->text_objs.empty()) {
      if (App::UI::TextBase* text = info->text_objs.front().Get()) {
        text->Setup(record.name);
      }
    }
  }
}

void Manager::AllySpeedUpToGate() {
  for (const auto& ship : mAllys) {
    // The cast skips the player's ship, which shares the list, and empty references.
    if (auto* ally = dynamic_cast<Ally*>(ship.Get())) {
      ally->SpeedUpToGate();
    }
  }
}

// Nearest ship of the player's side, the player included unless told otherwise; null when none
// qualifies. Ships being destroyed are passed over.
PlayerBase* Manager::GetNearestAllys(Engine::Vector3 pos, bool is_ignore_player) const {
  PlayerBase* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const auto& ally : mAllys) {
    PlayerBase* ship = ally.Get();
    if (!ship || ship->IsDestroying() || (is_ignore_player && ship == Player())) {
      continue;
    }
    // Squared distances order the ships just as well and save the square root.
    const float d = (ship->GetTransform()->Position() - pos).SqrMagnitude();
    if (d < best) {
      best = d;
      nearest = ship;
    }
  }
  return nearest;
}

}  // namespace Game
