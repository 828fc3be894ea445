#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/record_rules.h"
#include "server/store.h"

namespace Server {

// One operation on the ranking's tree, as a client asks for it under
// /v1/tree/<path>.
struct TreeRequest {
  enum class Kind {
    ReadRecord,    // GET tree/id
    ReadField,     // GET tree/id/field
    List,          // GET tree?orderBy=score|date&limitToFirst=N (or limitToLast)[&omit=trace]
    WriteRecord,   // PUT tree/id (null removes)
    WriteField,    // PUT tree/id/field
    RemoveRecord,  // DELETE tree/id
    RemoveField,   // DELETE tree/id/field
    ReadGood,      // GET GoodList/id
    AppendGood,    // POST GoodList/id {"append": text}
    RemoveGood,    // DELETE GoodList/id
  };
  Kind kind = Kind::ReadRecord;
  std::string tree;
  std::string id;
  std::string field;
  Store::OrderKey order = Store::OrderKey::Score;
  int limit = 0;
  bool from_last = false;
  bool brief = false;  // records without their traces (omit=trace), see RecordRules::Brief
  nlohmann::ordered_json value;
};

// Parses a request strictly; RequestError (400, 404, 405) names the part at
// fault. `path` is the decoded path below /v1/tree/.
TreeRequest ParseTreeRequest(std::string_view method, std::string_view path,
                             const std::multimap<std::string, std::string>& params,
                             std::string_view body);

// Carries out parsed requests under the access rules: records are written
// and removed by their id's owner (the first write claims an unused id),
// good marks are appended by anyone signed in and read or removed by the
// owner; an administrator may write and remove every record.
class TreeService {
 public:
  static constexpr int kMaxListLimit = 500;

  TreeService(Store& store, const RecordRules& rules, int good_per_hour)
      : mStore(store), mRules(rules), mGoodPerHour(good_per_hour) {}

  // The response body (JSON text).
  std::string Run(const TreeRequest& request, const Caller& caller);

 private:
  Store& mStore;
  const RecordRules& mRules;
  int mGoodPerHour;
};

}  // namespace Server
