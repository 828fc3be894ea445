#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_record.h"

namespace Engine::Db {

// Why a database operation failed.
enum class ErrorKind : int {
  Unavailable,  // the store cannot be reached now (I/O, lock, full disk, permission, dropped)
  Invalid,      // the request itself is wrong (a bad path, limit or JSON text)
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), mKind(kind) {}
  ErrorKind Kind() const { return mKind; }

 private:
  ErrorKind mKind;
};

// A slash-separated location in the tree, as its keys. Keys are 1..256
// bytes without control characters, '/', '.', '"', '#', '$', '[' or ']'.
class Path {
 public:
  Path() = default;  // the root
  // Parses "a/b/c" (leading, trailing and doubled slashes are ignored);
  // nothing when a key is not allowed.
  static std::optional<Path> Parse(std::string_view text);
  static bool IsValidKey(std::string_view key);

  const std::vector<std::string>& Keys() const { return mKeys; }
  size_t Depth() const { return mKeys.size(); }
  bool IsRoot() const { return mKeys.empty(); }
  Path Child(const std::string& key) const;  // `key` must be valid
  std::string ToString() const;

 private:
  std::vector<std::string> mKeys;
};

// One child of a queried node. A child whose stored form could not be read
// has no value and `readable` false.
struct Node {
  std::string key;
  Json value;
  bool readable = true;
};

// Where children ordered by one child key sort: absent (or null) first, then
// numbers (false and true as 0 and 1) by value, then strings, objects and
// arrays by their text; equal values by key.
struct OrderValue {
  static int Compare(const Json* a, const Json* b);
};

// A device's account with a store that keeps accounts of its own (the
// ranking server): its id and secret.
struct Credential {
  std::string uid;
  std::string secret;
};

// The storage behind a database client. Called only on the client's worker
// thread, one call at a time; failures throw Error. Values follow the tree
// rules: null is absence, and objects left empty disappear.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  // Throws when the store cannot be reached.
  virtual void Check() = 0;
  // The value at `path`, or null when there is none.
  virtual Json Read(const Path& path) = 0;
  // Replaces the value at `path` (null removes it), creating parents.
  virtual void Write(const Path& path, const Json& value) = 0;
  // The children of `path` ordered by their child `order_key` (OrderValue),
  // the first or the last `limit` of them, in ascending order.
  virtual std::vector<Node> Query(const Path& path, const std::string& order_key, int limit,
                                  bool from_last) = 0;
  // Query with each child in its listing form where the store has one: the ranking server
  // leaves a record's trace out and gives the flight's length as "trace_time". Other stores
  // give the children whole.
  virtual std::vector<Node> QueryBrief(const Path& path, const std::string& order_key, int limit,
                                       bool from_last) {
    return Query(path, order_key, limit, from_last);
  }
  // Appends `text` to the array at `path` (absent: a new one) in one atomic
  // step; throws Invalid when the node holds something else.
  virtual void Append(const Path& path, const std::string& text) = 0;
  // Signs in to the store's own accounts with `credential` (nothing: a new
  // account) and returns the credential to keep from now on. Nothing when
  // the store keeps no accounts (the caller keeps them in the tree). Throws
  // Error when the store refuses or cannot be reached.
  virtual std::optional<Credential> SignIn(const std::optional<Credential>& credential) {
    (void)credential;
    return std::nullopt;
  }
};

// Tree helpers shared by the backends.
namespace TreeOps {
// The value at `keys` below `root` (array elements by decimal index), or null.
Json Get(const Json& root, const std::vector<std::string>& keys, size_t from = 0);
// Sets (null: removes) the value at `keys` below `root`, dropping objects
// that become empty. Keys through an array address its elements by index.
void Set(Json& root, const std::vector<std::string>& keys, const Json& value, size_t from = 0);
// Removes nulls and empty objects inside `value`.
Json Normalize(Json value);
// The children of a value as (key, value) pairs: object members, array
// elements keyed "0", "1", ...; none for a scalar.
std::vector<Node> Children(const Json& value);
// Sorts by OrderValue of each child's `order_key` and keeps the first or
// last `limit`.
std::vector<Node> Order(std::vector<Node> nodes, const std::string& order_key, int limit,
                        bool from_last);
// Appends `text` to the array `node` (null: a new one); Invalid otherwise.
void AppendText(Json& node, const std::string& text);
}  // namespace TreeOps

// Parses JSON read from storage or given as raw text: at most `max_bytes`
// and 64 levels deep; nothing (and the reason) otherwise.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr,
                              size_t max_bytes = 64u << 20);

}  // namespace Engine::Db
