/*
 * Keeps the player's record, the fetched list and the active tree in step with the database and
 * the save store. Start chooses the tree and launches SigninSequence, which loads the local
 * record, signs in and sends what an earlier failure left behind. Sign-in, GetBase and GetGood
 * hold mIsBusy during their database work, and others wait for it through WaitBusy. mIsDirty
 * decides whether GetBase fetches or hands back the cached list, and SaveData writes the player's
 * record to the save store.
 */
#include "online/ranking.h"

#include <algorithm>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "online/analytics.h"
#include "online/auth.h"
#include "online/house_pilots.h"
#include "online/online_services.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"

namespace {

// A negative area means the tree without a number: "ranking" with -1 stays "ranking", with 0 it
// becomes "ranking0".
std::string TreeName(const char* base, int area_id) {
  return area_id < 0 ? std::string(base) : std::string(base) + std::to_string(area_id);
}

}  // namespace

Ranking::Ranking(std::shared_ptr<Engine::Db::Client> client) : mClient(std::move(client)) {}
Ranking::~Ranking() = default;

bool Ranking::IsAuthError() {
  return Auth::IsError();
}

// Matches by id alone, so an outdated local score does not matter; false until LoadMyData has run.
bool Ranking::IsRankIn() const {
  return mHasMyData && std::any_of(mDatas.begin(), mDatas.end(),
                                   [this](const Data& d) { return d.id == mMyData.id; });
}

void Ranking::Start() {
  // The area is already 0, but mIsRelease starts false and turns true here, so this first call
  // also marks the list dirty and sets mIsSendAll.
  SetDefaultInstance(ReleaseType::Auto, 0);
  if (mClient) {
    mGoodDbRef = mClient->Child("GoodList");
  }
  // Tied to the object's destroy token, because the sequence goes on using this object after each
  // suspension.
  SigninSequence().WithToken(GetGameObject()->DestroyToken()).Forget();
}

void Ranking::OnDisable() {
  if (Auth* auth = mAuth.Get()) {
    auth->Signout();
  }
}

void Ranking::LoadMyData() {
  auto* save = App::Manager::Instance()->Save();
  // Set before the save is read: whichever way this ends there is a record, loaded or new, and
  // MyData() is no longer null.
  mHasMyData = true;
  if (save && save->HasKey(mSaveKey)) {
    const std::string text = save->GetString(mSaveKey, "");
    std::string error;
    const auto parsed = Engine::Db::ParseJson(text, &error, 8u << 20);
    std::optional<Data> data = parsed ? Data::Read(*parsed, true, &error) : std::nullopt;
    if (data) {
      mMyData = std::move(*data);
      return;
    }
    // Kept aside rather than lost: it carries the record's id.
    Engine::Log::Error("ranking: the local copy of the record is unreadable (" + error +
                       "); kept as " + kUnreadableKey + ", a new record starts");
    save->Set(kUnreadableKey, text);
  }
  mMyData = Data::Create();
}

Engine::Task<> Ranking::SigninSequence() {
  LoadMyData();
  APP_TRACE("MyData id:" + mMyData.id + " name:" + mMyData.name +
            " score:" + std::to_string(mMyData.score));
  // Raised before the first wait, so a fetch requested during start-up holds until sign-in has
  // ended.
  mIsBusy = true;
  if (mIsConsentReady) {
    const std::function<bool()>* is_ready = &mIsConsentReady;
    co_await Engine::WaitUntil([is_ready] { return (*is_ready)(); });
  }
  if (Auth* auth = mAuth.Get()) {
    Engine::Task<std::optional<std::string>> signin = auth->Signin();
    co_await std::move(signin);
  }
  // Runs after sign-in and before any waiting fetch, so the first listing can already contain the
  // imported records. A failure is only logged and does not stop the sequence.
  if (mIsImportHousePilots && mClient && !Auth::IsError()) {
    try {
      if (co_await HousePilots::ImportIfEmpty(mRef, HousePilots::Load()) > 0) {
        mIsDirty = true;
      }
    } catch (const std::exception& e) {
      Engine::Log::Warning(std::string("ranking: house pilots not imported: ") + e.what());
    }
  }
  // A record that a failed send left behind (a sortie flown offline) goes now.
  if (mClient && !Auth::IsError() && mHasMyData && !mMyData.id.empty() && IsUnsent()) {
    try {
      Engine::Task<> send = mMyData.SetAllTask();
      co_await std::move(send);
      // Cleared only after the send has completed; an exception skips this line and the next start
      // tries again.
      SetUnsent(false);
      mIsDirty = true;
      APP_TRACE("ranking: the record kept offline was sent, id:" + mMyData.id);
    } catch (const std::exception& e) {
      Engine::Log::Warning(std::string("ranking: the record kept offline is still unsent: ") +
                           e.what());
    }
  }
  // Exceptions from the import and the send are caught above, so waiters are released even when
  // nothing could be written.
  mIsBusy = false;
  mIsSigninDone = true;
  if (Auth::IsError()) {
    ShowErrorDialog();
  }
}

void Ranking::SetDefaultInstance(ReleaseType type, int area_id) {
  const bool old_release = mIsRelease;
  // Auto means release, and NoChange matches neither branch, which leaves the current choice and
  // allows changing the area alone.
  if (type == ReleaseType::Auto || type == ReleaseType::Release) {
    mIsRelease = true;
  } else if (type == ReleaseType::Debug) {
    mIsRelease = false;
  }
  if (mClient) {
    mRef = mClient->Child(TreeName(mIsRelease ? mDbNameRelease : mDbNameDebug, area_id));
  }
  // The cached list belongs to the tree just left, so it has to be fetched again. Selecting the
  // same tree twice changes none of these flags.
  if (area_id != mAreaId || old_release != mIsRelease) {
    mAreaId = area_id;
    mIsDirty = true;
    mIsSendAll = true;
    if (mHasMyData) {
      mMyData.mission_id = 0;
    }
  }
  APP_TRACE("type:" + std::to_string(static_cast<int>(type)) + " area:" + std::to_string(area_id));
}

Engine::Db::Reference Ranking::Child(const std::string& id) const {
  // An empty id would address the whole tree.
  return id.empty() ? Engine::Db::Reference() : mRef.Child(id);
}

Engine::Task<> Ranking::WaitBusy() {
  // Only waits and does not take the flag: the caller raises mIsBusy itself after resuming.
  co_await Engine::WaitWhile([this] { return mIsBusy; });
}

// Completes with nothing only when not signed in; a failed fetch shows the dialog and completes
// with the previous list. on_snapshot may rewrite each record before it is stored, and on_data
// sees the sorted list.
Engine::Task<std::optional<std::vector<Ranking::Data>>> Ranking::GetBase(int limit, bool is_rowdata,
                                                                         OnSnapshot on_snapshot,
                                                                         OnData on_data) {
  Engine::Task<> wait = WaitBusy();
  co_await std::move(wait);
  if (Auth::IsError()) {
    co_return std::nullopt;
  }
  if (!mIsDirty) {
    co_return mDatas;
  }
  mIsBusy = true;
  auto* config = App::Manager::Instance()->RemoteConfig();
  if (config && config->IsEnable && !config->IsReady()) {
    // Tests IsEnable again on each poll, so switching the config off ends the wait. The wait comes
    // before the limit is chosen because a limit below 1 is taken from the config.
    co_await Engine::WaitWhile([config] { return config->IsEnable && !config->IsReady(); });
  }
  if (limit < 1) {
    limit = App::DebugUI::RemoteConfig::GetInt("RankingMax");
  }
  APP_TRACE("limit:" + std::to_string(limit));

  std::optional<Engine::Db::Snapshot> result;
  try {
    // Traces are read only for the records that fly (LoadTraces).
    const auto query = mRef.OrderByChild(mOrderBy).Brief();
    // The best scores of a descending ranking lie at the end of the query's order: of 10, 20 and
    // 30, a limit of 2 must take the last two.
    Engine::Task<Engine::Db::Snapshot> read =
        (mIsDesc ? query.LimitToLast(limit) : query.LimitToFirst(limit)).GetValue();
    result = co_await std::move(read);
  } catch (const std::exception& e) {
    APP_TRACE(e.what());
    Engine::Log::Warning(std::string("ranking: fetch failed: ") + e.what());
  }

  if (!result) {
    ShowErrorDialog();
    mIsBusy = false;
    // The old list stays, and later calls return it without asking the database until something
    // marks it dirty again.
    mIsDirty = false;
    co_return mDatas;
  }

  APP_TRACE("ランキング取得数:" + std::to_string(result->Children().size()));
  mDatas.clear();
  for (const Engine::Db::Snapshot& child : result->Children()) {
    std::string error;
    std::optional<Data> record = Data::Read(child.Value(), false, &error);
    if (!record) {
      // One bad record must not hide the rest of the ranking.
      Engine::Log::Warning("ranking: record " + child.Key() + " skipped: " + error);
      continue;
    }
    // Called even for raw listings, since it may also fill in the record. Without a callback
    // nothing is kept unless is_rowdata is set.
    const bool keep = on_snapshot ? on_snapshot(*record, child) : false;
    if (is_rowdata || keep) {
      if (mHasMyData && !mMyData.id.empty() && record->id == mMyData.id) {
        // A listing without traces leaves the player's own flight as it is here.
        std::string own_trace = std::move(mMyData.trace);
        // Replaces the whole local record, which is why the trace was moved out beforehand.
        mMyData = *record;
        if (mMyData.IsTraceLeftOut()) {
          mMyData.trace = std::move(own_trace);
          mMyData.trace_time.reset();
        }
        SaveData();
      }
      mDatas.push_back(std::move(*record));
    }
  }
  // In the date ranking, a player missing from the list counts as having no score, so GetMyRank
  // gives 0. Only the copy in memory changes here; it is not saved.
  if (IsLatestRanking() && !IsRankIn() && mHasMyData) {
    mMyData.score = 0;
  }
  // Sorted by score whatever mOrderBy was, and GetMyRank relies on this order. Equal scores keep
  // the order in which the database returned them.
  std::stable_sort(mDatas.begin(), mDatas.end(), [this](const Data& a, const Data& b) {
    return mIsDesc ? a.score > b.score : a.score < b.score;
  });
  if (on_data) {
    on_data(mDatas);
  }
  if (App::Util::IsTracing()) {
    for (size_t i = 0; i < mDatas.size(); ++i) {
      const Data& d = mDatas[i];
      APP_TRACE(std::to_string(i + 1) + " [" + d.name + "] " + std::to_string(d.score) +
                "pt. mission:" + std::to_string(d.mission_id) + " achieve:" +
                std::to_string(d.achieve) + " id:" + d.id + " date:" + std::to_string(d.date));
    }
    APP_TRACE("有効なデータ数:" + std::to_string(mDatas.size()));
  }
  mIsBusy = false;
  mIsDirty = false;
  co_return mDatas;
}

Engine::Task<std::vector<Ranking::Data>> Ranking::Get(int limit, bool is_rowdata) {
  // Replaces the first reading of the record with a second one made with the other flag. The
  // player's own record stays at any score, others only above 0; with is_rowdata GetBase keeps
  // them all regardless of this result.
  OnSnapshot keep = [this](Data& record, const Engine::Db::Snapshot& child) {
    std::string error;
    const std::optional<Data> ext = Data::Read(child.Value(), true, &error);
    if (!ext) {
      Engine::Log::Warning("ranking: record " + child.Key() + " skipped: " + error);
      return false;
    }
    record = *ext;
    return (mHasMyData && record.id == mMyData.id) || record.score > 0;
  };
  Engine::Task<std::optional<std::vector<Data>>> fetch =
      GetBase(limit, is_rowdata, std::move(keep), {});
  // The result is dropped on purpose: when not signed in it is empty, and the caller gets the last
  // fetched list instead.
  co_await std::move(fetch);
  co_return mDatas;
}

Engine::Task<bool> Ranking::LoadTraces(std::vector<std::string> ids) {
  bool complete = true;
  for (const std::string& id : ids) {
    // Finds the record by id each time, because a pointer into mDatas does not survive a new fetch
    // during the await.
    auto left_out = [this, &id] {
      auto it = std::find_if(mDatas.begin(), mDatas.end(),
                             [&id](const Data& d) { return d.id == id && d.IsTraceLeftOut(); });
      return it == mDatas.end() ? nullptr : &*it;
    };
    // Ids that are not in the list, or whose trace is already here, cost no read.
    if (!left_out()) {
      continue;
    }
    std::string trace;
    try {
      Engine::Task<Engine::Db::Snapshot> read = Child(id).Child("trace").GetValue();
      const Engine::Db::Snapshot snapshot = co_await std::move(read);
      if (snapshot.Value().is_string()) {
        trace = snapshot.Value().get<std::string>();
      }
    } catch (const std::exception& e) {
      Engine::Log::Warning("ranking: the trace of " + id + " cannot be read: " + e.what());
      complete = false;
      continue;
    }
    // Looked up again: Datas may have been fetched anew meanwhile.
    if (Data* record = left_out()) {
      if (trace.empty() || trace.size() > Data::kMaxTraceBytes) {
        Engine::Log::Warning("ranking: record " + id + " no longer has a trace");
        // A trace that is gone or too large is not a read failure, so complete stays true.
        record->trace_time.reset();
      } else {
        record->trace = std::move(trace);
      }
    }
  }
  co_return complete;
}

// 0 means no rank. A listed player gets the place in the list, counted from 1.
int Ranking::GetMyRank() const {
  if (!mHasMyData || mDatas.empty() || mMyData.score <= 0) {
    return 0;
  }
  for (size_t i = 0; i < mDatas.size(); ++i) {
    if (mDatas[i].id == mMyData.id) {
      return static_cast<int>(i) + 1;
    }
  }
  if (!mIsMaxRankOnOutRange) {
    return 0;
  }
  // The rank an unlisted player would have. With 500, 300 and 100 listed, a score of 300 gives 2,
  // because a tie takes the place of the listed record, and a score of 50 gives 4.
  for (size_t i = 0; i < mDatas.size(); ++i) {
    if (mDatas[i].score <= mMyData.score) {
      return static_cast<int>(i) + 1;
    }
  }
  return static_cast<int>(mDatas.size()) + 1;
}

std::string Ranking::GetRankString(int rank) {
  if (rank < 1) {
    return "-";
  }
  const int last = rank % 10;
  const int tens = (rank / 10) % 10;
  const char* suffix = "th";
  // Numbers with a tens digit of 1 keep "th": 11 and 112 give "11th" and "112th", while 21 gives
  // "21st".
  if (tens != 1) {
    suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
  }
  return std::to_string(rank) + suffix;
}

void Ranking::SaveData() {
  // The debug command skips the crash report details as well as the local copy.
  if (!mHasMyData || App::Command::GetBool(mCmdNoSaveMyData)) {
    return;
  }
  if (auto* save = App::Manager::Instance()->Save()) {
    save->Set(mSaveKey, mMyData.ToJsonText());
  }
  CrashReport::SetUserId(mMyData.id);
  CrashReport::Log("name:" + mMyData.name + " misstion:" + std::to_string(mMyData.mission_id) +
                   " score:" + std::to_string(mMyData.score) +
                   " achieve:" + std::to_string(mMyData.achieve));
}

void Ranking::SetUnsent(bool unsent) {
  if (auto* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr) {
    if (unsent) {
      // The key's presence is the flag; IsUnsent never reads the value.
      save->Set(kUnsentKey, 1);
    } else if (save->HasKey(kUnsentKey)) {
      save->Delete(kUnsentKey);
    }
  }
}

bool Ranking::IsUnsent() const {
  auto* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr;
  return save && save->HasKey(kUnsentKey);
}

bool Ranking::HasSaveData() const {
  auto* save = App::Manager::Instance()->Save();
  return save && save->HasKey(mSaveKey);
}

void Ranking::RemoveSaveData() {
  if (auto* save = App::Manager::Instance()->Save()) {
    save->Delete(mSaveKey);
  }
  // A new record takes over at once, so MyData() stays usable; the list is marked dirty because it
  // may still hold the old one.
  mMyData = Data::Create();
  mHasMyData = true;
  mIsDirty = true;
}

// Not a coroutine: the checks run and the name is read at the call, not when the task is awaited.
Engine::Task<> Ranking::SendGood(std::string to_id) {
  if (to_id.empty() || !mHasMyData) {
    return Engine::WhenAll({});
  }
  // One atomic append (the name as it is now): marks sent at the same
  // moment by two players both stay.
  return mGoodDbRef.Child(to_id).Append(mMyData.name);
}

// Collects in a fixed order: read the marks, add them to the record, save it locally, and only
// then remove the node. Removing first could lose marks that were not yet counted.
Engine::Task<std::vector<std::string>> Ranking::GetGood() {
  Engine::Task<> wait = WaitBusy();
  co_await std::move(wait);
  std::vector<std::string> names;
  if (!mGoodDbRef.IsValid() || !mHasMyData || mMyData.id.empty()) {
    co_return names;
  }
  const Engine::Db::Reference node = mGoodDbRef.Child(mMyData.id);
  mIsBusy = true;
  Engine::Db::Snapshot snapshot;
  try {
    Engine::Task<Engine::Db::Snapshot> read = node.GetValue();
    snapshot = co_await std::move(read);
  } catch (...) {
    // Without this reset before the rethrow, everyone in WaitBusy would wait forever.
    mIsBusy = false;
    throw;
  }
  // Released before the record is sent, since record sends take turns through the same flag.
  mIsBusy = false;
  if (!snapshot.Exists() || !snapshot.HasChildren()) {
    co_return names;
  }
  auto text_of = [](const Engine::Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
  // A child holds either one mark or an array of them: an array of two names and one plain string
  // give three entries.
  for (const auto& child : snapshot.Children()) {
    if (child.Value().is_array()) {
      for (const auto& element : child.Value()) {
        names.push_back(text_of(element));
      }
    } else {
      names.push_back(text_of(child.Value()));
    }
  }
  // Passes the new total rather than the increase: 5 marks and 3 collected names give 8.
  mMyData
      .SetDataExt({}, -1, -1, -1, -1, mMyData.good + static_cast<int>(names.size()), -1, false,
                  false)
      .Forget();
  // The local copy keeps the collected marks: the next start's whole sends begin from it.
  SaveData();
  // The send started above may hold the flag, so the removal takes its turn after it.
  Engine::Task<> wait_send = WaitBusy();
  co_await std::move(wait_send);
  mIsBusy = true;
  try {
    Engine::Task<> remove = node.RemoveValue();
    co_await std::move(remove);
  } catch (...) {
    mIsBusy = false;
    throw;
  }
  mIsBusy = false;
  co_return names;
}

// Does nothing before the player's record has been loaded; otherwise num is added to the current
// marks and the total is passed on.
void Ranking::OnEarnAchieveReward(int num) {
  Ranking* ranking = App::Manager::Instance() ? App::Manager::Instance()->Ranking() : nullptr;
  if (Data* my = ranking ? ranking->MyData() : nullptr) {
    my->SetDataExt({}, -1, -1, -1, -1, my->good + num, -1, false, false).Forget();
    // The local copy keeps the paid marks: a later whole send starts from it.
    ranking->SaveData();
  }
}

void Ranking::ShowErrorDialog(std::function<void(int)> on_click) {
  const char* desc = Auth::IsError() ? "#common_auth_error_desc" : "#common_network_error_desc";
  if (!on_click) {
    // Gives the message box a callable function even when the caller has none.
    on_click = [](int) {};
  }
  if (const auto& open = Online::GetServices().openDialog) {
    open(desc, "#common_network_error_title", std::move(on_click));
  } else {
    Engine::Log::Warning(std::string("ranking: ") + desc);
  }
  // Set even when no box could be opened, and it stays set until a caller uses SetError.
  mIsError = true;
}

void Ranking::ShowLoading(bool on, bool is_ranking) {
  // Recorded even when no drawing callback is installed, so IsLoadingShown reports the request,
  // not the picture.
  mIsLoadingShown = on;
  if (const auto& show = Online::GetServices().showLoading) {
    show(on, is_ranking ? "#common_loading_ranking" : "#common_loading_data");
  }
}

Engine::Task<> Ranking::Copy(std::string id, int area_id, bool is_debug_to_release) {
  if (!mClient || id.empty()) {
    co_return;
  }
  // Both trees are addressed directly, so the active tree and its cached list stay as they are.
  // The value is copied as raw JSON without passing through Data.
  const auto debug_tree = mClient->Child(TreeName(mDbNameDebug, area_id));
  const auto release_tree = mClient->Child(TreeName(mDbNameRelease, area_id));
  const auto& from = is_debug_to_release ? debug_tree : release_tree;
  const auto& to = is_debug_to_release ? release_tree : debug_tree;
  APP_TRACE("id:" + id);
  Engine::Task<Engine::Db::Snapshot> read = from.Child(id).GetValue();
  Engine::Db::Snapshot value = co_await std::move(read);
  Engine::Task<> write = to.Child(id).SetValue(value.Value());
  co_await std::move(write);
}

Engine::Task<> Ranking::Remove(std::string contain_text, bool by_name) {
  // Works on a copy, because mDatas may be fetched anew while a removal is awaited.
  const std::vector<Data> datas = mDatas;
  for (const Data& data : datas) {
    const std::string& field = by_name ? data.name : data.id;
    // A substring match: "12" also selects "a123", and an empty text selects every record.
    if (field.find(contain_text) == std::string::npos) {
      continue;
    }
    Data copy = data;
    Engine::Task<> remove = copy.Remove();
    co_await std::move(remove);
  }
}
