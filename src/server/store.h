#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/sql.h"

namespace Server {

// Who sends a request: a signed-in account, and whether its token carries
// administrator rights.
struct Caller {
  std::string account;
  bool admin = false;
};

// The ranking's tables. Records live one row per tree and id with their
// score, date and name in indexed columns, so the ordered listings walk an
// index; every id belongs to the account whose write first used it. Every
// method is one transaction (or one statement); refusals throw RequestError,
// database failures SqlError.
class Store {
 public:
  enum class OrderKey { Score, Date };
  using Listing = std::vector<std::pair<std::string, std::string>>;  // id, record JSON text
  // Builds the record to store from the stored one (nothing when there is
  // none); throws RequestError to refuse.
  using Update =
      std::function<nlohmann::ordered_json(const std::optional<nlohmann::ordered_json>&)>;

  explicit Store(std::unique_ptr<SqlDatabase> database);
  ~Store();

  // Brings the schema to the current version (several servers may start at once).
  void Migrate();
  int SchemaVersion();
  SqlDatabase& Database() { return *mDatabase; }

  void CreateAccount(const std::string& uid, const std::string& secret_hash);
  std::optional<std::string> SecretHash(const std::string& uid);

  std::optional<std::string> ReadRecord(const std::string& tree, const std::string& id);
  // The first (or last) `limit` records of a tree in ascending (key, id) order; with `brief`
  // in their listing form (RecordRules::Brief), without traces.
  Listing List(const std::string& tree, OrderKey key, int limit, bool from_last,
               bool brief = false);
  // Writes the listing form of every record stored without one (by a server of an earlier
  // schema); the number written.
  int FillBriefs();
  // Writes a record, claiming an unused id for the caller; only the id's
  // owner or an administrator may write it.
  void WriteRecord(const std::string& tree, const std::string& id, const Caller& caller,
                   const Update& update);
  // The same for a whole record that does not depend on the stored one (which is not read).
  void WriteRecord(const std::string& tree, const std::string& id, const Caller& caller,
                   const nlohmann::ordered_json& record);
  void RemoveRecord(const std::string& tree, const std::string& id, const Caller& caller);

  // Adds the name of the sender's latest record to the good marks of record
  // `id`; at most `per_window` marks from one sender to one id per window.
  void AppendGood(const std::string& id, const Caller& sender, int per_window, int64_t window_ms);
  std::vector<std::string> ReadGood(const std::string& id, const Caller& caller);
  void RemoveGood(const std::string& id, const Caller& caller);

 private:
  std::unique_ptr<SqlDatabase> mDatabase;
};

int64_t NowMs();

}  // namespace Server
