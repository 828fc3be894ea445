/*
 * Turns reads and writes on tree locations into closures that one worker thread runs against the
 * backend, one at a time and in the order queued. A Reference or Query checks its own arguments
 * first and then goes through Run, which queues the closure on the shared Connection and suspends
 * the caller. The worker leaves a value or an exception in a shared Outcome and sets its flag. The
 * waiting coroutine sees the flag on a later frame and returns the value or rethrows. Once the
 * Connection is shut down, queued work still finishes but new work is refused.
 */
#include "engine/db/db_client.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/background_work.h"
#include "engine/core/log.h"

namespace Engine::Db {

// The backend, its worker thread and the queue of operations between them.
class Connection {
 public:
  // The backend must not be null, since its name is read here. The name is copied before the
  // worker starts, so Name() never has to touch the backend while an operation is running on it.
  explicit Connection(std::unique_ptr<Backend> backend)
      : mBackend(std::move(backend)), mName(mBackend->Name()), mWorker([this] { Work(); }) {}
  ~Connection() { Shutdown(); }

  const std::string& Name() const { return mName; }
  // Counts the running job as well as the queued ones, because Work lowers the number only after
  // the job has returned.
  int Pending() const { return mPending.load(); }

  // Queues `job`; false once the connection has shut down.
  bool Submit(std::function<void(Backend&)> job) {
    {
      std::lock_guard lock(mMutex);
      if (mStopping) {
        return false;
      }
      // The push, the count and Begin share the lock with the mStopping check. The worker
      // therefore cannot take the job and count it down before it was counted up, and no job can
      // slip in after Shutdown has set the flag.
      mJobs.push_back(std::move(job));
      ++mPending;
      BackgroundWork::Begin();
    }
    mWake.notify_one();
    return true;
  }

  // Runs what is queued, then stops the worker.
  void Shutdown() {
    {
      std::lock_guard lock(mMutex);
      // A repeated call does nothing: ~Client shuts down first, and ~Connection calls this again
      // later.
      if (mStopping) {
        return;
      }
      mStopping = true;
    }
    mWake.notify_one();
    if (mWorker.joinable()) {
      mWorker.join();
    }
  }

 private:
  void Work() {
    for (;;) {
      std::function<void(Backend&)> job;
      {
        std::unique_lock lock(mMutex);
        mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
        // The wait ends with an empty queue only when stopping, so jobs queued before Shutdown are
        // all run before the thread returns.
        if (mJobs.empty()) {
          return;
        }
        job = std::move(mJobs.front());
        mJobs.pop_front();
      }
      // Runs without the lock, so Submit does not block behind a slow backend call. A job must not
      // throw, as that would end the process; the closure made in Run catches everything.
      job(*mBackend);
      --mPending;
      BackgroundWork::End();
    }
  }

  std::unique_ptr<Backend> mBackend;
  std::string mName;
  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void(Backend&)>> mJobs;
  std::atomic<int> mPending{0};
  bool mStopping = false;
  std::thread mWorker;  // last: started once everything above exists
};

namespace {

template <class T>
struct Outcome {
  // The worker fills either `value` or `error` and then sets `done`. The other thread may read
  // those two only after it has seen `done` as true.
  std::atomic<bool> done{false};
  std::optional<T> value;
  std::exception_ptr error;
};

// Runs `op` on the worker and resumes the caller on the main thread with its
// result or its failure (anything but Error becomes Unavailable).
template <class T>
Task<T> Run(std::shared_ptr<Connection> connection, std::function<T(Backend&)> op) {
  if (!connection) {
    throw Error(ErrorKind::Unavailable, "database: no connection");
  }
  // Owned by both the coroutine frame and the closure, so the worker still has a valid place to
  // write if the frame is destroyed first.
  auto outcome = std::make_shared<Outcome<T>>();
  const bool queued = connection->Submit([outcome, op = std::move(op)](Backend& backend) {
    try {
      outcome->value.emplace(op(backend));
    } catch (const Error&) {
      // An Error keeps its kind, so a refusal raised on the worker reaches the caller as Invalid.
      outcome->error = std::current_exception();
    } catch (const std::exception& e) {
      outcome->error = std::make_exception_ptr(
          Error(ErrorKind::Unavailable, std::string("database: ") + e.what()));
    } catch (...) {
      outcome->error = std::make_exception_ptr(Error(ErrorKind::Unavailable, "database: failed"));
    }
    // Must stay the last step: the release store pairs with the acquire load in the wait below and
    // makes `value` and `error` visible to the reader.
    outcome->done.store(true, std::memory_order_release);
  });
  // A refused closure never runs, so waiting for `done` would never end.
  if (!queued) {
    throw Error(ErrorKind::Unavailable, "database: the connection is closed");
  }
  // A raw pointer inside the co_await expression (the frame keeps `outcome`
  // alive): GCC 12 may destroy a temporary made there twice.
  const Outcome<T>* raw = outcome.get();
  // Never inside the asking frame, however fast the worker: a run with a fixed frame step waits
  // for background work before each frame, so the result then arrives on the next one.
  co_await NextFrame();
  co_await WaitUntil([raw] { return raw->done.load(std::memory_order_acquire); });
  if (outcome->error) {
    std::rethrow_exception(outcome->error);
  }
  co_return std::move(*outcome->value);
}

Task<> RunVoid(std::shared_ptr<Connection> connection, std::function<void(Backend&)> op) {
  // Run stores its result in an optional, which cannot hold void, so the operation is given a
  // dummy bool result.
  std::function<bool(Backend&)> run = [op = std::move(op)](Backend& backend) {
    op(backend);
    return true;
  };
  Task<bool> task = Run<bool>(std::move(connection), std::move(run));
  co_await std::move(task);
}

Task<> Refuse(std::string what) {
  throw Error(ErrorKind::Invalid, "database: " + what);
  // Never reached, but it makes this function a coroutine. Without it the throw would leave
  // SetValue at the call itself instead of coming out of the await.
  co_return;
}

Task<Snapshot> RefuseRead(std::string what) {
  throw Error(ErrorKind::Invalid, "database: " + what);
  co_return Snapshot();
}

// Drops nodes after the backend has applied the limit, so a query for 10 children of which 2 are
// unreadable delivers 8.
std::vector<Node> Readable(std::vector<Node> nodes, const Path& path) {
  std::erase_if(nodes, [&path](const Node& node) {
    if (!node.readable) {
      Log::Warning("database: " + path.Child(node.key).ToString() + " is unreadable; skipped");
    }
    return !node.readable;
  });
  return nodes;
}

}  // namespace

// Each child is built by this same constructor, so the whole subtree is expanded at once. Object
// keys are compared as text, which puts "10" before "9"; children of anything else keep the order
// TreeOps gives them.
Snapshot::Snapshot(std::string key, Json value) : mKey(std::move(key)), mValue(std::move(value)) {
  auto nodes = TreeOps::Children(mValue);
  if (mValue.is_object()) {
    std::sort(nodes.begin(), nodes.end(),
              [](const Node& a, const Node& b) { return a.key < b.key; });
  }
  for (auto& node : nodes) {
    mChildren.emplace_back(std::move(node.key), std::move(node.value));
  }
}

Snapshot::Snapshot(std::string key, std::vector<Node> ordered_children) : mKey(std::move(key)) {
  mValue = Json::object();
  for (auto& node : ordered_children) {
    // The value is copied here and the key is still needed, so both moves have to wait for the
    // next line.
    mValue[node.key] = node.value;
    mChildren.emplace_back(std::move(node.key), std::move(node.value));
  }
  // A query without results becomes null, so Exists() is false for it.
  if (mChildren.empty()) {
    mValue = nullptr;
  }
}

// Looks in the stored value, not in mChildren, and builds a new snapshot. The result's own
// children are thus in key order even when this snapshot came from a query.
Snapshot Snapshot::Child(const std::string& relative) const {
  const auto path = Path::Parse(relative);
  if (!path || path->IsRoot()) {
    return Snapshot();
  }
  return Snapshot(path->Keys().back(), TreeOps::Get(mValue, path->Keys()));
}

// Changes a copy, and the last limit wins: LimitToFirst(5).LimitToLast(3) asks for the last 3
// only.
Query Query::LimitToFirst(int limit) const {
  Query query = *this;
  query.mLimit = limit;
  query.mFromLast = false;
  return query;
}

Query Query::LimitToLast(int limit) const {
  Query query = *this;
  query.mLimit = limit;
  query.mFromLast = true;
  return query;
}

Query Query::Brief() const {
  Query query = *this;
  query.mBrief = true;
  return query;
}

Task<Snapshot> Query::GetValue() const {
  if (!mPath) {
    return RefuseRead("not a valid path");
  }
  if (!Path::IsValidKey(mOrderKey)) {
    return RefuseRead("cannot order by \"" + mOrderKey + "\"");
  }
  // The limit starts at 0, so a query on which no limit was set is refused here.
  if (mLimit < 1) {
    return RefuseRead("a query needs a positive limit");
  }
  // The lambda captures nothing on purpose of lifetime: its closure object is gone once this
  // function returns, while parameters are copied into the coroutine frame and last until it
  // finishes.
  return [](std::shared_ptr<Connection> connection, Path path, std::string key, int limit,
            bool from_last, bool brief) -> Task<Snapshot> {
    std::function<std::vector<Node>(Backend&)> op = [path, key, limit, from_last,
                                                     brief](Backend& backend) {
      return brief ? backend.QueryBrief(path, key, limit, from_last)
                   : backend.Query(path, key, limit, from_last);
    };
    Task<std::vector<Node>> task = Run<std::vector<Node>>(connection, std::move(op));
    auto nodes = co_await std::move(task);
    co_return Snapshot(path.IsRoot() ? std::string() : path.Keys().back(),
                       Readable(std::move(nodes), path));
  }(mConnection, *mPath, mOrderKey, mLimit, mFromLast, mBrief);
}

std::string Reference::Key() const {
  return mPath && !mPath->IsRoot() ? mPath->Keys().back() : std::string();
}

Reference Reference::Child(const std::string& relative) const {
  if (!mPath) {
    return Reference(mConnection, std::nullopt);
  }
  const auto child = Path::Parse(relative);
  if (!child) {
    return Reference(mConnection, std::nullopt);
  }
  Path path = *mPath;
  // Goes down one level per key; a relative path without keys leaves the location unchanged.
  for (const auto& key : child->Keys()) {
    path = path.Child(key);
  }
  return Reference(mConnection, std::move(path));
}

Task<> Reference::SetValue(Json value) const {
  if (!mPath) {
    return Refuse("not a valid path");
  }
  return RunVoid(mConnection, [path = *mPath, value = std::move(value)](Backend& backend) {
    backend.Write(path, value);
  });
}

Task<> Reference::SetRawJson(std::string json) const {
  if (!mPath) {
    return Refuse("not a valid path");
  }
  return RunVoid(mConnection, [path = *mPath, json = std::move(json)](Backend& backend) {
    std::string error;
    auto value = ParseJson(json, &error);
    if (!value) {
      // Being an Error, this passes through Run with its Invalid kind intact.
      throw Error(ErrorKind::Invalid, "database: raw JSON refused: " + error);
    }
    backend.Write(path, *value);
  });
}

// Removal is a write of null, which HttpBackend, for one, sends as a DELETE.
Task<> Reference::RemoveValue() const {
  return SetValue(nullptr);
}

Task<Snapshot> Reference::GetValue() const {
  if (!mPath) {
    return RefuseRead("not a valid path");
  }
  return [](std::shared_ptr<Connection> connection, Path path) -> Task<Snapshot> {
    std::function<Json(Backend&)> op = [path](Backend& backend) { return backend.Read(path); };
    Task<Json> task = Run<Json>(connection, std::move(op));
    Json value = co_await std::move(task);
    co_return Snapshot(path.IsRoot() ? std::string() : path.Keys().back(), std::move(value));
  }(mConnection, *mPath);
}

Query Reference::OrderByChild(const std::string& key) const {
  return Query(mConnection, mPath, key);
}

Task<> Reference::Append(std::string text) const {
  if (!mPath) {
    return Refuse("not a valid path");
  }
  return RunVoid(mConnection, [path = *mPath, text = std::move(text)](Backend& backend) {
    backend.Append(path, text);
  });
}

Client::Client(std::unique_ptr<Backend> backend)
    : mConnection(std::make_shared<Connection>(std::move(backend))) {}

// References, queries and unfinished tasks may still share the connection, so its own destructor
// might run much later. Shutting down here drains the queue now and makes their later operations
// fail as closed.
Client::~Client() {
  mConnection->Shutdown();
}

const std::string& Client::BackendName() const {
  return mConnection->Name();
}

Reference Client::Root() const {
  return Reference(mConnection, Path());
}

Task<> Client::CheckAvailable() const {
  return RunVoid(mConnection, [](Backend& backend) { backend.Check(); });
}

// The credential that comes back can differ from the one passed in, for example when HttpBackend
// had to create an account.
Task<std::optional<Credential>> Client::SignIn(std::optional<Credential> credential) const {
  return Run<std::optional<Credential>>(mConnection,
                                        [credential = std::move(credential)](Backend& backend) {
                                          return backend.SignIn(credential);
                                        });
}

int Client::PendingCount() const {
  return mConnection->Pending();
}

}  // namespace Engine::Db
