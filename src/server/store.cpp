/*
 * Stores accounts, id ownership, ranking records and good marks in SQL tables, with the same
 * behaviour on SQLite and PostgreSQL. Migrate has to run first, since it creates the tables the
 * other methods use. Record writes pass through Authorize, which checks or claims the id, and then
 * Upsert, which keeps the indexed columns and the listing form in step with the JSON body. Both
 * happen in one transaction, so a refusal at any step also undoes a claim made just before it.
 * Good marks rely on the same ownership rows.
 */
#include "server/store.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/record_rules.h"
#include "server/request_error.h"

namespace Server {
namespace {

using Json = nlohmann::ordered_json;

// Pending good marks one record may hold; a full list refuses more.
constexpr int kMaxPendingGood = 1000;

// One schema step in both dialects. The two texts must give the same tables and columns, because
// apart from row locking the queries below are shared. Entries stand in ascending version order,
// as Migrate applies them in array order.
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
    // Each record's listing form beside its body. A server of the first version rewrites the
    // body alone; the trigger then clears the brief, and readers fall back to the body.
    {2,
     "ALTER TABLE records ADD COLUMN brief TEXT;"
     "CREATE INDEX records_brief_missing ON records(tree, id) WHERE brief IS NULL;"
     "CREATE TRIGGER records_brief_stale AFTER UPDATE OF body ON records FOR EACH ROW"
     " WHEN NEW.body IS NOT OLD.body AND NEW.brief IS OLD.brief"
     " BEGIN UPDATE records SET brief = NULL WHERE tree = NEW.tree AND id = NEW.id; END;",
     "ALTER TABLE records ADD COLUMN brief TEXT;"
     "CREATE INDEX records_brief_missing ON records(tree, id) WHERE brief IS NULL;"
     "CREATE OR REPLACE FUNCTION records_brief_stale() RETURNS trigger LANGUAGE plpgsql AS $$"
     " BEGIN IF NEW.body IS DISTINCT FROM OLD.body AND NEW.brief IS NOT DISTINCT FROM OLD.brief"
     " THEN NEW.brief := NULL; END IF; RETURN NEW; END $$;"
     "CREATE TRIGGER records_brief_stale BEFORE UPDATE ON records FOR EACH ROW"
     " EXECUTE FUNCTION records_brief_stale();"},
};

// Brief of a stored body (one a server of the first version wrote); the body itself when it
// is not JSON.
std::string BriefOf(const std::string& body) {
  // With exceptions turned off, a parse failure gives a discarded value instead of throwing, so
  // one bad row cannot make a whole listing fail.
  const Json record = Json::parse(body, nullptr, false);
  return record.is_discarded() ? body : RecordRules::Brief(record).dump();
}

// NULL counts as 0. The database layer hands integers over as decimal text, and std::stoll throws
// on text that is not a number.
int64_t ToInt(const SqlValue& value) {
  return value ? std::stoll(*value) : 0;
}

// No row and a NULL in the first column both give nothing, so callers can tell them apart only
// where the column is NOT NULL.
std::optional<std::string> First(const std::vector<SqlRow>& rows) {
  if (rows.empty() || rows[0].empty()) {
    return std::nullopt;
  }
  return rows[0][0];
}

}  // namespace

// Wall-clock time, not a steady clock: stored times stay comparable across restarts and servers,
// but can jump when the system clock is set.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Store::Store(std::unique_ptr<SqlDatabase> database) : mDatabase(std::move(database)) {}
Store::~Store() = default;

void Store::Migrate() {
  // Everything runs in one transaction, so a failing step leaves neither half a schema nor a
  // version row. SQLite needs no advisory lock, as its transactions begin with the write lock.
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    if (postgres) {
      // Servers starting together apply each migration once.
      s.Exec("SELECT pg_advisory_xact_lock(727100021)");
    }
    s.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    // MAX over an empty table returns one row holding NULL, which becomes 0 here, so a new
    // database gets versions 1 and 2. A database at version 1 gets only version 2.
    const int current = static_cast<int>(
        ToInt(First(s.Exec("SELECT MAX(version) FROM schema_version")).value_or("0")));
    for (const Migration& m : kMigrations) {
      if (m.version <= current) {
        continue;
      }
      // Script is needed because a migration holds several statements, while Exec prepares just
      // one.
      s.Script(postgres ? m.postgres : m.sqlite);
      s.Exec("INSERT INTO schema_version(version) VALUES($1)", {int64_t{m.version}});
    }
  });
}

// Gives 0 when no version is recorded, but throws SqlError if Migrate has not yet created the
// table.
int Store::SchemaVersion() {
  int version = 0;
  mDatabase->Transaction([&](SqlSession& s) {
    version = static_cast<int>(ToInt(First(s.Exec("SELECT MAX(version) FROM schema_version"))));
  });
  return version;
}

// The uid is the primary key, so a second account with the same uid fails with SqlError and the
// stored hash stays as it was.
void Store::CreateAccount(const std::string& uid, const std::string& secret_hash) {
  mDatabase->Transaction([&](SqlSession& s) {
    s.Exec("INSERT INTO accounts(uid, secret_hash, created_ms) VALUES($1, $2, $3)",
           {uid, secret_hash, NowMs()});
  });
}

// The column is NOT NULL, so nothing here means that the account does not exist.
std::optional<std::string> Store::SecretHash(const std::string& uid) {
  return First(mDatabase->Query("SELECT secret_hash FROM accounts WHERE uid = $1", {uid}));
}

// Returns the stored text unparsed, and nothing when the tree has no such record.
std::optional<std::string> Store::ReadRecord(const std::string& tree, const std::string& id) {
  return First(
      mDatabase->Query("SELECT body FROM records WHERE tree = $1 AND id = $2", {tree, id}));
}

Store::Listing Store::List(const std::string& tree, OrderKey key, int limit, bool from_last,
                           bool brief) {
  // Fixed texts, one per order and form: the index on (tree, key, id) serves each.
  static const char* const kQueries[2][2][2] = {
      {{"SELECT id, body FROM records WHERE tree = $1 ORDER BY score ASC, id ASC LIMIT $2",
        "SELECT id, body FROM records WHERE tree = $1 ORDER BY score DESC, id DESC LIMIT $2"},
       {"SELECT id, body FROM records WHERE tree = $1 ORDER BY date ASC, id ASC LIMIT $2",
        "SELECT id, body FROM records WHERE tree = $1 ORDER BY date DESC, id DESC LIMIT $2"}},
      {{"SELECT id, brief, CASE WHEN brief IS NULL THEN body END FROM records WHERE tree = $1"
        " ORDER BY score ASC, id ASC LIMIT $2",
        "SELECT id, brief, CASE WHEN brief IS NULL THEN body END FROM records WHERE tree = $1"
        " ORDER BY score DESC, id DESC LIMIT $2"},
       {"SELECT id, brief, CASE WHEN brief IS NULL THEN body END FROM records WHERE tree = $1"
        " ORDER BY date ASC, id ASC LIMIT $2",
        "SELECT id, brief, CASE WHEN brief IS NULL THEN body END FROM records WHERE tree = $1"
        " ORDER BY date DESC, id DESC LIMIT $2"}}};
  Listing listing;
  // The indexes are form, key, direction: brief records by score from the end use
  // kQueries[1][0][1].
  const char* sql = kQueries[brief ? 1 : 0][key == OrderKey::Date ? 1 : 0][from_last ? 1 : 0];
  for (SqlRow& row : mDatabase->Query(sql, {tree, int64_t{limit}})) {
    // Full queries return two columns, and body is never NULL, so row[2] is not touched for them.
    // Brief queries add a third column that carries the body only when the brief is missing, which
    // spares sending large bodies that are not needed.
    std::string text = row[1] ? std::move(*row[1]) : BriefOf(row[2].value_or("null"));
    listing.emplace_back(row[0].value_or(""), std::move(text));
  }
  // The last records are fetched in descending order, then turned round. With scores 10, 20, 30
  // and a limit of 2, the query gives 30, 20 and the caller gets 20, 30. The id descends along
  // with the key, so ties also end up ascending.
  if (from_last) {
    std::reverse(listing.begin(), listing.end());
  }
  return listing;
}

// Works in batches, each its own transaction, so other writers are not held up for the whole
// table. If a batch throws, the earlier ones stay committed, and a later run finds only the
// records still lacking a brief.
int Store::FillBriefs() {
  constexpr int64_t kBatch = 200;
  int filled = 0;
  std::string tree, id;  // where the next batch starts (after this key)
  for (bool more = true; more;) {
    mDatabase->Transaction([&](SqlSession& s) {
      const std::vector<SqlRow> rows = s.Exec(
          "SELECT tree, id, body FROM records WHERE brief IS NULL AND (tree > $1 OR (tree = $1"
          " AND id > $2)) ORDER BY tree, id LIMIT $3",
          {tree, id, kBatch});
      for (const SqlRow& row : rows) {
        const std::string body = row[2].value_or("");
        const Json record = Json::parse(body, nullptr, false);
        // A body that is not JSON keeps its NULL brief, and BriefOf serves it as it is. The update
        // below leaves the body alone, so the stale-brief trigger does not clear what it writes.
        if (!record.is_discarded()) {
          // Unless a write came between: that one wrote its own brief.
          s.Exec(
              "UPDATE records SET brief = $3 WHERE tree = $1 AND id = $2 AND brief IS NULL AND"
              " body = $4",
              {*row[0], *row[1], RecordRules::Brief(record).dump(), body});
          ++filled;
        }
      }
      // A short batch is the last: 450 records take batches of 200, 200 and 50, while 400 need a
      // third, empty one.
      more = static_cast<int64_t>(rows.size()) == kBatch;
      if (!rows.empty()) {
        // Moving past the last key read, rather than simply asking again for missing briefs, keeps
        // unparsable records from being selected forever.
        tree = rows.back()[0].value_or("");
        id = rows.back()[1].value_or("");
      }
    });
  }
  return filled;
}

namespace {

// Refuses a caller who is neither the id's owner nor an administrator; with
// `claim` an unused id becomes the caller's first (not an administrator's).
// False when the id has no owner.
bool Authorize(SqlSession& s, bool postgres, const std::string& id, const Caller& caller,
               bool claim) {
  // On PostgreSQL the lock on the owner row lasts until the transaction ends, so writes to one
  // owned id run one after another. SQLite gets the same from its write lock.
  const char* select = postgres ? "SELECT account FROM owners WHERE id = $1 FOR UPDATE"
                                : "SELECT account FROM owners WHERE id = $1";
  std::optional<std::string> owner = First(s.Exec(select, {id}));
  if (!owner && claim && !caller.admin) {
    s.Exec(
        "INSERT INTO owners(id, account, claimed_ms) VALUES($1, $2, $3) ON CONFLICT(id) DO NOTHING",
        {id, caller.account, NowMs()});
    // Read again instead of assuming the insert worked: if another account claimed the id first,
    // the insert did nothing, and the check below must see that account.
    owner = First(s.Exec(select, {id}));
  }
  // An id without an owner passes this test. That happens when claiming is off or the caller is an
  // administrator, and the false result tells the calling method.
  if (owner && *owner != caller.account && !caller.admin) {
    throw RequestError(403, "id", "this id belongs to another account");
  }
  return owner.has_value();
}

// Stores `record` with its indexed columns and listing form.
void Upsert(SqlSession& s, const std::string& tree, const std::string& id, const Json& record) {
  // Score, date and name are copied out of the same JSON that is stored as the body, so the
  // indexes order by what readers see. A missing field or a name that is not a string throws, and
  // the transaction rolls back.
  s.Exec(
      "INSERT INTO records(tree, id, score, date, name, body, updated_ms, brief)"
      " VALUES($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT(tree, id) DO UPDATE SET"
      " score = excluded.score, date = excluded.date, name = excluded.name,"
      " body = excluded.body, updated_ms = excluded.updated_ms, brief = excluded.brief",
      {tree, id, record.at("score").get<int64_t>(), record.at("date").get<int64_t>(),
       record.at("name").get<std::string>(), record.dump(), NowMs(),
       RecordRules::Brief(record).dump()});
}

}  // namespace

void Store::WriteRecord(const std::string& tree, const std::string& id, const Caller& caller,
                        const Update& update) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    Authorize(s, postgres, id, caller, true);
    // Locking the row keeps another writer from changing the record between this read and the
    // write below. If there is no record yet, there is no row to lock, and the owner row locked by
    // Authorize holds back other writers of an owned id.
    const char* select = postgres
                             ? "SELECT body FROM records WHERE tree = $1 AND id = $2 FOR UPDATE"
                             : "SELECT body FROM records WHERE tree = $1 AND id = $2";
    std::optional<Json> current;
    if (const auto body = First(s.Exec(select, {tree, id}))) {
      current = Json::parse(*body, nullptr, false);
      // An unparsable body is treated as no record, so the update builds a new one and replaces
      // it.
      if (current->is_discarded()) {
        current.reset();
      }
    }
    // The update runs inside the transaction, so it must not call back into this store: on SQLite
    // the connection's mutex is already held. If it throws, nothing is stored.
    Upsert(s, tree, id, update(current));
  });
}

void Store::WriteRecord(const std::string& tree, const std::string& id, const Caller& caller,
                        const nlohmann::ordered_json& record) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    // Must come before the write, since it throws for a foreign id and Upsert itself checks no
    // ownership.
    Authorize(s, postgres, id, caller, true);
    Upsert(s, tree, id, record);
  });
}

void Store::RemoveRecord(const std::string& tree, const std::string& id, const Caller& caller) {
  const bool postgres = mDatabase->Dialect() == SqlDialect::Postgres;
  mDatabase->Transaction([&](SqlSession& s) {
    if (!Authorize(s, postgres, id, caller, false) && !caller.admin) {
      return;  // nothing can be stored under an id nobody owns
    }
    // An administrator also gets here for an id without an owner, because an administrator's write
    // does not claim it. Only this tree's record goes; the ownership and the good marks of the id
    // remain, and deleting an absent record is no error.
    s.Exec("DELETE FROM records WHERE tree = $1 AND id = $2", {tree, id});
  });
}

void Store::AppendGood(const std::string& id, const Caller& sender, int per_window,
                       int64_t window_ms) {
  mDatabase->Transaction([&](SqlSession& s) {
    if (!First(s.Exec("SELECT account FROM owners WHERE id = $1", {id}))) {
      throw RequestError(404, "id", "no record has this id");
    }
    // Looks across every id and tree of the sender's account and takes the most recently updated
    // record. The name is copied into the mark, so a later rename does not change it.
    const auto name = First(
        s.Exec("SELECT r.name FROM owners o JOIN records r ON r.id = o.id WHERE o.account = $1"
               " ORDER BY r.updated_ms DESC LIMIT 1",
               {sender.account}));
    if (!name) {
      throw RequestError(409, "name", "the sender has no record to take a name from");
    }
    const int64_t now = NowMs();
    // Counts in fixed windows that start with a mark, in one atomic statement. With a window of
    // 3600000 ms begun at 1000000, a mark at 4599999 adds to the count, while one at 4600000 sets
    // the count to 1 and starts a new window. Both CASE expressions see the old row, so their
    // order does not matter.
    const int64_t count = ToInt(First(s.Exec(
        "INSERT INTO good_quota(sender, recipient, window_start, count) VALUES($1, $2, $3, 1)"
        " ON CONFLICT(sender, recipient) DO UPDATE SET"
        " count = CASE WHEN good_quota.window_start <= $4 THEN 1 ELSE good_quota.count + 1 END,"
        " window_start = CASE WHEN good_quota.window_start <= $4 THEN $3"
        " ELSE good_quota.window_start END RETURNING count",
        {sender.account, id, now, now - window_ms})));
    // The throw rolls back the increment as well. With a limit of 10, the eleventh mark counts 11
    // and is refused, and the stored count stays at 10.
    if (count > per_window) {
      throw RequestError(429, "", "too many good marks to this record; try again later");
    }
    const int64_t pending =
        ToInt(First(s.Exec("SELECT COUNT(*) FROM good_marks WHERE recipient = $1", {id})));
    // With 999 pending the mark still goes in as number 1000; the next is refused, which also
    // gives back the quota just counted.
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
    // Does not claim: an unowned id gives an empty list, another account's id a 403. Reading
    // leaves the marks in place until RemoveGood.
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

// Empties the list, which makes room under the pending limit. The quota rows stay, so senders do
// not get a fresh allowance by it.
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
