#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "engine/db/db_backend.h"

namespace Engine::Db {

// The whole tree in memory (tests, and runs that must leave nothing behind).
class MemoryBackend : public Backend {
 public:
  std::string Name() const override { return "memory"; }
  void Check() override {}
  Json Read(const Path& path) override;
  void Write(const Path& path, const Json& value) override;
  std::vector<Node> Query(const Path& path, const std::string& order_key, int limit,
                          bool from_last) override;
  void Append(const Path& path, const std::string& text) override;

 private:
  std::mutex mMutex;
  Json mRoot;
};

// The tree in one SQLite file (write-ahead log, so a kill at any moment
// leaves the last committed state). Every node two levels down ("tree/id")
// is one row holding its subtree as JSON; ordering children of a top-level
// node by "score" or "date" is served by an index. The file is opened on the
// first operation and again after a failure: a damaged file is moved aside
// and a new one started; one that cannot be opened now (locked, full disk,
// no permission, ...) is kept and every operation fails until it can.
class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(std::filesystem::path file);
  ~SqliteBackend() override;

  std::string Name() const override { return "sqlite:" + mFile.string(); }
  void Check() override;
  Json Read(const Path& path) override;
  void Write(const Path& path, const Json& value) override;
  std::vector<Node> Query(const Path& path, const std::string& order_key, int limit,
                          bool from_last) override;
  void Append(const Path& path, const std::string& text) override;

  // The file a damaged store was moved to (empty when none was).
  std::filesystem::path MovedAside() const;

  struct Impl;  // the open connection (defined in the source file)

 private:
  Impl& Open();

  std::filesystem::path mFile;
  std::unique_ptr<Impl> mImpl;
  mutable std::mutex mMovedMutex;
  std::filesystem::path mMovedAside;
};

// Wraps a backend and injects faults (tests): fail or delay the Nth
// operation (1-based, counted over every call), fail every operation while
// the connection is dropped, and hold operations while paused.
class FaultBackend : public Backend {
 public:
  explicit FaultBackend(std::unique_ptr<Backend> inner) : mInner(std::move(inner)) {}

  void FailNth(int n) { mFailAt = n; }
  void DelayNth(int n, int milliseconds) {
    mDelayMs = milliseconds;
    mDelayAt = n;
  }
  void SetDropped(bool dropped) { mDropped = dropped; }
  // While paused, operations wait before they reach the inner backend.
  void SetPaused(bool paused);
  int OperationCount() const { return mCount; }
  int WaitingCount() const { return mWaiting; }

  std::string Name() const override { return "fault(" + mInner->Name() + ")"; }
  void Check() override;
  Json Read(const Path& path) override;
  void Write(const Path& path, const Json& value) override;
  std::vector<Node> Query(const Path& path, const std::string& order_key, int limit,
                          bool from_last) override;
  std::vector<Node> QueryBrief(const Path& path, const std::string& order_key, int limit,
                               bool from_last) override;
  void Append(const Path& path, const std::string& text) override;

 private:
  void Enter();

  std::unique_ptr<Backend> mInner;
  std::atomic<int> mCount{0};
  std::atomic<int> mFailAt{0};
  std::atomic<int> mDelayAt{0};
  std::atomic<int> mDelayMs{0};
  std::atomic<bool> mDropped{false};
  std::atomic<int> mWaiting{0};
  std::mutex mPauseMutex;
  std::condition_variable_any mResume;
  bool mPaused = false;
};

// The ranking server (wingtrace-server) over HTTP: its accounts sign the
// device in, and every operation carries the short-lived token they give,
// renewed when it runs out. Failures to reach the server, and its 5xx and
// 429 answers, are Unavailable; its other refusals Invalid.
class HttpBackend : public Backend {
 public:
  // `base` is "http://HOST:PORT".
  explicit HttpBackend(std::string base);
  ~HttpBackend() override;

  std::string Name() const override { return mBase; }
  void Check() override;
  Json Read(const Path& path) override;
  void Write(const Path& path, const Json& value) override;
  std::vector<Node> Query(const Path& path, const std::string& order_key, int limit,
                          bool from_last) override;
  std::vector<Node> QueryBrief(const Path& path, const std::string& order_key, int limit,
                               bool from_last) override;
  void Append(const Path& path, const std::string& text) override;
  std::optional<Credential> SignIn(const std::optional<Credential>& credential) override;

  struct Impl;  // the HTTP client (defined in the source file)

 private:
  std::string mBase;
  std::unique_ptr<Impl> mImpl;
};

// A backend for a database URL: "sqlite:PATH", "memory:" or
// "http://HOST:PORT" (the ranking server). Nothing, with the reason in
// `error`, for any other URL.
std::unique_ptr<Backend> OpenBackend(const std::string& url, std::string& error);

}  // namespace Engine::Db
