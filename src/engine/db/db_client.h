#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json_record.h"
#include "engine/core/task.h"
#include "engine/db/db_backend.h"

namespace Engine::Db {

class Connection;

// What one read delivered: the value at a path, and its children in key
// order (or, for a query, in the query's order).
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(std::string key, Json value);
  Snapshot(std::string key, std::vector<Node> ordered_children);

  const std::string& Key() const { return mKey; }
  bool Exists() const { return !mValue.is_null(); }
  const Json& Value() const { return mValue; }
  bool HasChildren() const { return !Children().empty(); }
  const std::vector<Snapshot>& Children() const { return mChildren; }
  // The child at a relative path; an empty snapshot when there is none.
  Snapshot Child(const std::string& relative) const;

 private:
  std::string mKey;
  Json mValue;
  std::vector<Snapshot> mChildren;
};

class Reference;

// Children of a reference ordered by one child key, limited to the first or
// last N.
class Query {
 public:
  Query LimitToFirst(int limit) const;
  Query LimitToLast(int limit) const;
  // The children in their listing form (Backend::QueryBrief).
  Query Brief() const;
  // Fails with Invalid unless a positive limit was given.
  Task<Snapshot> GetValue() const;

 private:
  friend class Reference;
  Query(std::shared_ptr<Connection> connection, std::optional<Path> path, std::string order_key)
      : mConnection(std::move(connection)),
        mPath(std::move(path)),
        mOrderKey(std::move(order_key)) {}
  std::shared_ptr<Connection> mConnection;
  std::optional<Path> mPath;
  std::string mOrderKey;
  int mLimit = 0;
  bool mFromLast = false;
  bool mBrief = false;
};

// A location in the tree. Every operation runs on the client's worker thread
// and resumes the awaiting task on the main thread; a failure is thrown as
// Error from the await. A reference made from a bad path fails every
// operation with Invalid.
class Reference {
 public:
  Reference() = default;
  bool IsValid() const { return mConnection && mPath.has_value(); }
  // The last key; empty for the root and for a bad path.
  std::string Key() const;
  std::string PathText() const { return mPath ? mPath->ToString() : std::string(); }
  Reference Child(const std::string& relative) const;

  Task<> SetValue(Json value) const;
  // Parses `json` (on the worker) and writes it; Invalid when it is not JSON.
  Task<> SetRawJson(std::string json) const;
  Task<> RemoveValue() const;
  Task<Snapshot> GetValue() const;
  Query OrderByChild(const std::string& key) const;
  // Appends a string to the list stored here, atomically.
  Task<> Append(std::string text) const;

 private:
  friend class Client;
  Reference(std::shared_ptr<Connection> connection, std::optional<Path> path)
      : mConnection(std::move(connection)), mPath(std::move(path)) {}
  std::shared_ptr<Connection> mConnection;
  std::optional<Path> mPath;
};

// A database connection with its worker thread. The worker finishes the
// operations already started before the client is destroyed.
class Client {
 public:
  explicit Client(std::unique_ptr<Backend> backend);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& BackendName() const;
  Reference Root() const;
  Reference Child(const std::string& path) const { return Root().Child(path); }
  // Completes when the backend can be reached; throws Error otherwise.
  Task<> CheckAvailable() const;
  // Backend::SignIn on the worker.
  Task<std::optional<Credential>> SignIn(std::optional<Credential> credential) const;
  // Operations started and not yet completed (for shutdown and tests).
  int PendingCount() const;

 private:
  std::shared_ptr<Connection> mConnection;
};

}  // namespace Engine::Db
