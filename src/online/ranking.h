#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/db/db_client.h"
#include "online/ranking_data.h"

class Auth;

// The game's gateway to the online ranking: the player's own record
// (MyData) and its local copy, the active tree (release or debug, one per
// area), the fetched and cached best records (Datas), ranks, good marks, and
// the ranking's loading indicator and error dialog (drawn by the screens,
// see online/online_services.h).
//
// Record sends, fetches and good-mark collection take turns through one
// busy flag; everything runs on the main thread, the database work on the
// client's worker.
class Ranking : public Engine::Behaviour {
 public:
  using Data = RankingData;
  enum class ReleaseType : int32_t { Auto = 0, Debug = 1, Release = 2, NoChange = 3 };

  static constexpr const char* mSaveKey = "MyData";
  static constexpr const char* kUnreadableKey = "MyData.unreadable";
  // Set while the player's record has changes the database has not taken
  // (a send failed); the next successful sign-in sends the whole record.
  static constexpr const char* kUnsentKey = "MyData.unsent";
  static constexpr const char* mDbNameDebug = "ranking_debug";
  static constexpr const char* mDbNameRelease = "ranking";
  static constexpr const char* mCmdNoSaveMyData = "NoSaveMyData";

  // Set in the scene data.
  std::string mOrderBy = "score";
  bool mIsDesc = true;
  bool mIsMaxRankOnOutRange = true;
  Engine::Ref<Auth> mAuth;
  // The database is the game's own (not a server's): once signed in, the
  // house pilots fill area 0's tree when it holds no record yet.
  bool mIsImportHousePilots = false;

  // `client` may be null (no database could be opened): sign-in then fails
  // and every operation fails as a network error.
  explicit Ranking(std::shared_ptr<Engine::Db::Client> client);
  ~Ranking() override;

  // Sign-in waits until this holds (the consent status is known); unset,
  // it does not wait.
  void SetConsentReady(std::function<bool()> is_ready) { mIsConsentReady = std::move(is_ready); }

  Data* MyData() { return mHasMyData ? &mMyData : nullptr; }
  int MyScore() const { return mHasMyData ? mMyData.score : 0; }
  const std::vector<Data>& Datas() const { return mDatas; }
  bool IsDesc() const { return mIsDesc; }
  bool IsBusy() const { return mIsBusy; }
  bool IsDirty() const { return mIsDirty; }
  bool IsError() const { return mIsError; }
  void SetBusy(bool on) { mIsBusy = on; }
  void SetDirty(bool on) { mIsDirty = on; }
  void SetError(bool on) { mIsError = on; }
  bool IsSendAll() const { return mIsSendAll; }
  bool IsRankIn() const;
  bool IsLatestRanking() const { return mOrderBy == "date"; }
  static bool IsAuthError();
  int AreaId() const { return mAreaId; }
  bool IsRelease() const { return mIsRelease; }
  const Engine::Db::Reference& TreeRef() const { return mRef; }
  Engine::Db::Client* Client() const { return mClient.get(); }

  void SetDefaultInstance(ReleaseType type, int area_id);
  // The record's node in the active tree; a reference that fails every
  // operation for an empty id.
  Engine::Db::Reference Child(const std::string& id) const;
  Engine::Task<> WaitBusy();

  using OnSnapshot = std::function<bool(Data&, const Engine::Db::Snapshot&)>;
  using OnData = std::function<void(std::vector<Data>&)>;
  Engine::Task<std::optional<std::vector<Data>>> GetBase(int limit, bool is_rowdata,
                                                         OnSnapshot on_snapshot, OnData on_data);
  // Fetches list records without their traces (Data::IsTraceLeftOut).
  Engine::Task<std::vector<Data>> Get(int limit, bool is_rowdata);
  // Reads the traces of these fetched records into Datas, for the records about to fly. False
  // when one could not be read (the store was unreachable); a record whose trace has gone
  // meanwhile is left without a flight.
  Engine::Task<bool> LoadTraces(std::vector<std::string> ids);

  int GetMyRank() const;
  static std::string GetRankString(int rank);

  void SaveData();
  void SetUnsent(bool unsent);
  bool IsUnsent() const;
  bool HasSaveData() const;
  void RemoveSaveData();

  Engine::Task<> SendGood(std::string to_id);
  Engine::Task<std::vector<std::string>> GetGood();
  static void OnEarnAchieveReward(int num);

  void ShowErrorDialog(std::function<void(int)> on_click = {});
  void ShowLoading(bool on, bool is_ranking);
  bool IsLoadingShown() const { return mIsLoadingShown; }

  Engine::Task<> Copy(std::string id, int area_id, bool is_debug_to_release);
  Engine::Task<> Remove(std::string contain_text, bool by_name);

  // The start-up sign-in sequence has finished.
  bool IsSignedInOnce() const { return mIsSigninDone; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  Engine::Task<> SigninSequence();
  void LoadMyData();

  std::shared_ptr<Engine::Db::Client> mClient;
  std::function<bool()> mIsConsentReady;
  Engine::Db::Reference mRef;
  Engine::Db::Reference mGoodDbRef;
  bool mIsRelease = false;
  Data mMyData;
  bool mHasMyData = false;
  int mAreaId = 0;
  bool mIsSendAll = false;
  std::vector<Data> mDatas;
  bool mIsBusy = false;
  bool mIsDirty = true;
  bool mIsError = false;
  bool mIsSigninDone = false;
  bool mIsLoadingShown = false;
};
