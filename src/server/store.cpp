#include "server/store.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/request_error.h"

namespace Server {
namespace {

using Json = nlohmann::ordered_json;

// Pending good marks one record may hold; a full list refuses more.
constexpr int kMaxPendingGood = 1000;

struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};

// Append only: a running deployment has applied the earlier ones. Text
// columns compare bytewise in both databases, so ties list the same.
const Migration kMigrations[] = {
    {1,
     "CREATE TABLE accounts(uid TEXT PRIMARY KEY, secret_hash TEXT NOT NULL,"
     " created_ms INTEGER NOT NULL);"
     "CREATE TABLE owners(id TEXT PRIMARY KEY, account TEXT NOT NULL, claimed_ms INTEGER NOT NULL);"
     "CREATE INDEX owners_by_account ON owners(account);"
     "CREATE TABLE records(tree TEXT NOT NULL, id TEXT NOT NULL, score INTEGER NOT NULL,"
     " date INTEGER NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, updated_ms INTEGER NOT NULL,"
     " PRIMARY KEY(tree, id));"
     "CREATE INDEX records_by_score ON records(tree, score, id);"
     "CREATE INDEX records_by_date ON records(tree, date, id);"
     "CREATE INDEX records_by_id ON records(id, updated_ms);"
     "CREATE TABLE good_marks(seq INTEGER PRIMARY KEY AUTOINCREMENT, recipient TEXT NOT NULL,"
     " sender TEXT NOT NULL, name TEXT NOT NULL, sent_ms INTEGER NOT NULL);"
     "CREATE INDEX good_by_recipient ON good_marks(recipient, seq);"
     "CREATE TABLE good_quota(sender TEXT NOT NULL, recipient TEXT NOT NULL,"
     " window_start INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(sender, recipient));",
     "CREATE TABLE accounts(uid TEXT COLLATE \"C\" PRIMARY KEY, secret_hash TEXT NOT NULL,"
     " created_ms BIGINT NOT NULL);"
     "CREATE TABLE owners(id TEXT COLLATE \"C\" PRIMARY KEY, account TEXT COLLATE \"C\" NOT NULL,"
     " claimed_ms BIGINT NOT NULL);"
     "CREATE INDEX owners_by_account ON owners(account);"
     "CREATE TABLE records(tree TEXT COLLATE \"C\" NOT NULL, id TEXT COLLATE \"C\" NOT NULL,"
     " score BIGINT NOT NULL, date BIGINT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL,"
     " updated_ms BIGINT NOT NULL, PRIMARY KEY(tree, id));"
     "CREATE INDEX records_by_score ON records(tree, score, id);"
     "CREATE INDEX records_by_date ON records(tree, date, id);"
     "CREATE INDEX records_by_id ON records(id, updated_ms);"
     "CREATE TABLE good_marks(seq BIGSERIAL PRIMARY KEY, recipient TEXT COLLATE \"C\" NOT NULL,"
     " sender TEXT NOT NULL, name TEXT NOT NULL, sent_ms BIGINT NOT NULL);"
     "CREATE INDEX good_by_recipient ON good_marks(recipient, seq);"
     "CREATE TABLE good_quota(sender TEXT COLLATE \"C\" NOT NULL, recipient TEXT COLLATE \"C\" NOT "
     "NULL,"
     " window_start BIGINT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(sender, recipient));"},
};

// Splits a migration into its statements (the texts above hold no ';' inside one).
std::vector<std::string> Statements(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = text; *p; ++p) {
    if (*p == ';') {
      out.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) {
    out.push_back(current);
  }
  return out;
}

int64_t ToInt(const SqlValue& value) {
  return value ? std::stoll(*value) : 0;
}

std::optional<std::string> First(const std::vector<SqlRow>& rows) {
  if (rows.empty() || rows[0].empty()) {
    return std::nullopt;
  }
  return rows[0][0];
}

}  // namespace

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Store::Store(std::unique_ptr<SqlDatabase> database) : mDatabase(std::move(database)) {}
Store::~Store() = default;

void Store::Migrate() {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    if (postgres) {
      // Servers starting together apply each migration once.
      s.Exec("SELECT pg_advisory_xact_lock(727100021)");
    }
    s.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    const int current = static_cast<int>(
        ToInt(First(s.Exec("SELECT MAX(version) FROM schema_version")).value_or("0")));
    for (const Migration& m : kMigrations) {
      if (m.version <= current) {
        continue;
      }
      for (const std::string& statement : Statements(postgres ? m.postgres : m.sqlite)) {
        s.Exec(statement);
      }
      s.Exec("INSERT INTO schema_version(version) VALUES($1)", {int64_t{m.version}});
    }
  });
}

int Store::SchemaVersion() {
  int version = 0;
  mDatabase->Transaction([&](SqlSession& s) {
    version = static_cast<int>(ToInt(First(s.Exec("SELECT MAX(version) FROM schema_version"))));
  });
  return version;
}

void Store::CreateAccount(const std::string& uid, const std::string& secret_hash) {
  mDatabase->Transaction([&](SqlSession& s) {
    s.Exec("INSERT INTO accounts(uid, secret_hash, created_ms) VALUES($1, $2, $3)",
           {uid, secret_hash, NowMs()});
  });
}

std::optional<std::string> Store::SecretHash(const std::string& uid) {
  std::optional<std::string> hash;
  mDatabase->Transaction([&](SqlSession& s) {
    hash = First(s.Exec("SELECT secret_hash FROM accounts WHERE uid = $1", {uid}));
  });
  return hash;
}

std::optional<std::string> Store::ReadRecord(const std::string& tree, const std::string& id) {
  std::optional<std::string> body;
  mDatabase->Transaction([&](SqlSession& s) {
    body = First(s.Exec("SELECT body FROM records WHERE tree = $1 AND id = $2", {tree, id}));
  });
  return body;
}

Store::Listing Store::List(const std::string& tree, OrderKey key, int limit, bool from_last) {
  // Fixed texts, one per order: the index on (tree, key, id) serves each.
  static const char* const kQueries[2][2] = {
      {"SELECT id, body FROM records WHERE tree = $1 ORDER BY score ASC, id ASC LIMIT $2",
       "SELECT id, body FROM records WHERE tree = $1 ORDER BY score DESC, id DESC LIMIT $2"},
      {"SELECT id, body FROM records WHERE tree = $1 ORDER BY date ASC, id ASC LIMIT $2",
       "SELECT id, body FROM records WHERE tree = $1 ORDER BY date DESC, id DESC LIMIT $2"}};
  Listing listing;
  mDatabase->Transaction([&](SqlSession& s) {
    const char* sql = kQueries[key == OrderKey::Date ? 1 : 0][from_last ? 1 : 0];
    for (const SqlRow& row : s.Exec(sql, {tree, int64_t{limit}})) {
      listing.emplace_back(row[0].value_or(""), row[1].value_or(""));
    }
  });
  if (from_last) {
    std::reverse(listing.begin(), listing.end());
  }
  return listing;
}

namespace {

// Refuses a caller who is neither the id's owner nor an administrator; with
// `claim` an unused id becomes the caller's first (not an administrator's).
// False when the id has no owner.
bool Authorize(SqlSession& s, bool postgres, const std::string& id, const Caller& caller,
               bool claim) {
  const char* select = postgres ? "SELECT account FROM owners WHERE id = $1 FOR UPDATE"
                                : "SELECT account FROM owners WHERE id = $1";
  std::optional<std::string> owner = First(s.Exec(select, {id}));
  if (!owner && claim && !caller.admin) {
    s.Exec(
        "INSERT INTO owners(id, account, claimed_ms) VALUES($1, $2, $3) ON CONFLICT(id) DO NOTHING",
        {id, caller.account, NowMs()});
    owner = First(s.Exec(select, {id}));
  }
  if (owner && *owner != caller.account && !caller.admin) {
    throw RequestError(403, "id", "this id belongs to another account");
  }
  return owner.has_value();
}

}  // namespace

void Store::WriteRecord(const std::string& tree, const std::string& id, const Caller& caller,
                        const Update& update) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    Authorize(s, postgres, id, caller, true);
    const char* select = postgres
                             ? "SELECT body FROM records WHERE tree = $1 AND id = $2 FOR UPDATE"
                             : "SELECT body FROM records WHERE tree = $1 AND id = $2";
    std::optional<Json> current;
    if (const auto body = First(s.Exec(select, {tree, id}))) {
      current = Json::parse(*body, nullptr, false);
      if (current->is_discarded()) {
        current.reset();
      }
    }
    const Json next = update(current);
    s.Exec(
        "INSERT INTO records(tree, id, score, date, name, body, updated_ms)"
        " VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(tree, id) DO UPDATE SET"
        " score = excluded.score, date = excluded.date, name = excluded.name,"
        " body = excluded.body, updated_ms = excluded.updated_ms",
        {tree, id, next.at("score").get<int64_t>(), next.at("date").get<int64_t>(),
         next.at("name").get<std::string>(), next.dump(), NowMs()});
  });
}

void Store::RemoveRecord(const std::string& tree, const std::string& id, const Caller& caller) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    if (!Authorize(s, postgres, id, caller, false) && !caller.admin) {
      return;  // nothing can be stored under an id nobody owns
    }
    s.Exec("DELETE FROM records WHERE tree = $1 AND id = $2", {tree, id});
  });
}

void Store::AppendGood(const std::string& id, const Caller& sender, int per_window,
                       int64_t window_ms) {
  mDatabase->Transaction([&](SqlSession& s) {
    if (!First(s.Exec("SELECT account FROM owners WHERE id = $1", {id}))) {
      throw RequestError(404, "id", "no record has this id");
    }
    const auto name = First(
        s.Exec("SELECT r.name FROM owners o JOIN records r ON r.id = o.id WHERE o.account = $1"
               " ORDER BY r.updated_ms DESC LIMIT 1",
               {sender.account}));
    if (!name) {
      throw RequestError(409, "name", "the sender has no record to take a name from");
    }
    const int64_t now = NowMs();
    const int64_t count = ToInt(First(s.Exec(
        "INSERT INTO good_quota(sender, recipient, window_start, count) VALUES($1, $2, $3, 1)"
        " ON CONFLICT(sender, recipient) DO UPDATE SET"
        " count = CASE WHEN good_quota.window_start <= $4 THEN 1 ELSE good_quota.count + 1 END,"
        " window_start = CASE WHEN good_quota.window_start <= $4 THEN $3"
        " ELSE good_quota.window_start END RETURNING count",
        {sender.account, id, now, now - window_ms})));
    if (count > per_window) {
      throw RequestError(429, "", "too many good marks to this record; try again later");
    }
    const int64_t pending =
        ToInt(First(s.Exec("SELECT COUNT(*) FROM good_marks WHERE recipient = $1", {id})));
    if (pending >= kMaxPendingGood) {
      throw RequestError(429, "", "this record holds too many good marks");
    }
    s.Exec("INSERT INTO good_marks(recipient, sender, name, sent_ms) VALUES($1, $2, $3, $4)",
           {id, sender.account, *name, now});
  });
}

std::vector<std::string> Store::ReadGood(const std::string& id, const Caller& caller) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  std::vector<std::string> names;
  mDatabase->Transaction([&](SqlSession& s) {
    if (!Authorize(s, postgres, id, caller, false)) {
      return;  // marks go only to owned ids
    }
    for (const SqlRow& row :
         s.Exec("SELECT name FROM good_marks WHERE recipient = $1 ORDER BY seq", {id})) {
      names.push_back(row[0].value_or(""));
    }
  });
  return names;
}

void Store::RemoveGood(const std::string& id, const Caller& caller) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    if (!Authorize(s, postgres, id, caller, false)) {
      return;
    }
    s.Exec("DELETE FROM good_marks WHERE recipient = $1", {id});
  });
}

}  // namespace Server
