/*
 * Turns a method, path, parameters and body into one TreeRequest, then runs it against the store
 * and answers with JSON text. ParseTreeRequest settles what the request alone can show and throws
 * RequestError before the store is reached. TreeService::Run then switches on the kind and reads
 * the members that parsing filled for it. Record contents are checked in Run, because a change to
 * one field can be judged only together with the rest of the stored record.
 */
#include "server/tree_api.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/db/db_backend.h"
#include "server/request_error.h"

namespace Server {
namespace {

using Json = nlohmann::ordered_json;
using Kind = TreeRequest::Kind;

constexpr const char* kGoodTree = "GoodList";

// Empty keys are kept so that the caller can refuse them: "a//b" gives "a", "", "b" and "a/" gives
// "a", "". Because the loop also runs when start equals the size, an empty path yields one empty
// key and the result is never empty.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> keys;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash, find gives npos and min turns it into the size; start then becomes
    // size + 1, which ends the loop.
    const size_t slash = std::min(path.find('/', start), path.size());
    keys.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return keys;
}

bool IsField(const std::string& key) {
  return std::any_of(std::begin(RecordRules::kKeys), std::end(RecordRules::kKeys),
                     [&](const char* k) { return key == k; });
}

// from_chars skips no leading space and reports overflow through ec. The check on end refuses
// trailing text, so "10x" fails although 10 was read.
int ParseLimit(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > TreeService::kMaxListLimit) {
    throw RequestError(400, "limit",
                       "the limit must be from 1 to " + std::to_string(TreeService::kMaxListLimit));
  }
  return value;
}

// Null means absent, which differs from present but empty. The pointer leads into params and lives
// no longer than that map. A repeated key is refused, since find would otherwise pick one of the
// values silently.
const std::string* Param(const std::multimap<std::string, std::string>& params, const char* key) {
  if (params.count(key) > 1) {
    throw RequestError(400, key, "given more than once");
  }
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &it->second;
}

Json ParseBody(std::string_view body) {
  std::string why;
  auto value = Engine::Db::ParseJson(body, &why, 1u << 20);
  if (!value) {
    throw RequestError(400, "body", "the body is not JSON: " + why);
  }
  return std::move(*value);
}

}  // namespace

TreeRequest ParseTreeRequest(std::string_view method, std::string_view path,
                             const std::multimap<std::string, std::string>& params,
                             std::string_view body) {
  const std::vector<std::string> keys = SplitPath(path);
  for (const std::string& key : keys) {
    if (key.empty() || !Engine::Db::Path::IsValidKey(key)) {
      throw RequestError(400, "path", "the path has an empty or forbidden key");
    }
  }
  for (const auto& [key, value] : params) {
    if (key != "orderBy" && key != "limitToFirst" && key != "limitToLast" && key != "omit") {
      throw RequestError(400, key, "unknown parameter");
    }
  }
  TreeRequest r;
  r.tree = keys[0];
  const bool good = r.tree == kGoodTree;
  if (!good && !IsTreeName(r.tree)) {
    throw RequestError(404, "path", "no such tree");
  }
  // GoodList stops at GoodList/id, while a record tree goes down to tree/id/field.
  if (keys.size() > (good ? 2u : 3u)) {
    throw RequestError(404, "path", "the path is too deep");
  }
  if (keys.size() >= 2) {
    r.id = keys[1];
    if (!IsRecordId(r.id)) {
      throw RequestError(400, "id", "an id is 1 to 128 letters, digits, '-' or '_'");
    }
  }
  if (keys.size() == 3) {
    r.field = keys[2];
    if (!IsField(r.field)) {
      throw RequestError(404, "field", "records have no such field");
    }
  }
  // A parameter on any other request is refused rather than ignored, so the client learns that it
  // had no effect.
  if (!params.empty() && (method != "GET" || keys.size() != 1)) {
    throw RequestError(400, "orderBy", "only a tree's listing takes parameters");
  }

  if (keys.size() == 1) {
    if (method != "GET" || good) {
      throw RequestError(405, "path", "a whole tree is only listed");
    }
    const std::string* order = Param(params, "orderBy");
    const std::string* first = Param(params, "limitToFirst");
    const std::string* last = Param(params, "limitToLast");
    const std::string* omit = Param(params, "omit");
    if (!order || (*order != "score" && *order != "date")) {
      throw RequestError(400, "orderBy", "a listing is ordered by score or date");
    }
    // The two tests are equal both when neither limit is given and when both are, so this leaves
    // exactly one.
    if ((first != nullptr) == (last != nullptr)) {
      throw RequestError(400, "limit", "give one of limitToFirst and limitToLast");
    }
    if (omit && *omit != "trace") {
      throw RequestError(400, "omit", "a listing can leave out only the trace");
    }
    r.kind = Kind::List;
    r.brief = omit != nullptr;
    r.order = *order == "date" ? Store::OrderKey::Date : Store::OrderKey::Score;
    r.limit = ParseLimit(first ? *first : *last);
    r.from_last = last != nullptr;
    return r;
  }

  // This is never true for GoodList, whose paths were held to two keys above; good and field
  // therefore exclude each other below.
  const bool field = keys.size() == 3;
  if (method == "GET") {
    r.kind = good ? Kind::ReadGood : field ? Kind::ReadField : Kind::ReadRecord;
  } else if (method == "DELETE") {
    r.kind = good ? Kind::RemoveGood : field ? Kind::RemoveField : Kind::RemoveRecord;
  } else if (method == "PUT" && !good) {
    r.kind = field ? Kind::WriteField : Kind::WriteRecord;
    // A body of null is let through here; Run takes it as a removal.
    r.value = ParseBody(body);
  } else if (method == "POST" && good) {
    // Checks the shape only: one member, a string. The order of the tests matters, because a const
    // Json must not be indexed with a key it lacks. The text is not copied into the request.
    const Json request = ParseBody(body);
    if (!request.is_object() || request.size() != 1 || !request.contains("append") ||
        !request["append"].is_string()) {
      throw RequestError(400, "append", "the body is {\"append\": text}");
    }
    r.kind = Kind::AppendGood;
  } else {
    throw RequestError(405, "method", "this path does not take " + std::string(method));
  }
  return r;
}

std::string TreeService::Run(const TreeRequest& r, const Caller& caller) {
  const std::string done = R"({"ok":true})";
  switch (r.kind) {
    case Kind::ReadRecord:
    case Kind::ReadField: {
      const auto body = mStore.ReadRecord(r.tree, r.id);
      Json value = body ? Json::parse(*body) : Json();
      // A missing record is a null value, not an object, so it skips the lookup. A missing record
      // and a missing field thus give the same answer, {"value":null}.
      if (r.kind == Kind::ReadField && value.is_object()) {
        value = value.contains(r.field) ? value[r.field] : Json();
      }
      return Json{{"value", value}}.dump();
    }
    case Kind::List: {
      // Stored bodies are records this server wrote as JSON and ids are
      // plain keys, so the answer is put together without parsing them.
      std::string text = R"({"children":[)";
      bool first = true;
      for (const auto& [id, body] : mStore.List(r.tree, r.order, r.limit, r.from_last, r.brief)) {
        text += first ? "" : ",";
        // Dumping the id adds its quotes. Ids a and b with bodies {} give
        // {"children":[{"key":"a","value":{}},{"key":"b","value":{}}]}, and an empty listing gives
        // {"children":[]}.
        text += R"({"key":)" + Json(id).dump() + R"(,"value":)" + body + "}";
        first = false;
      }
      return text + "]}";
    }
    case Kind::WriteRecord:
      // Handled before CheckRecord, so the record rules are not applied to a null.
      if (r.value.is_null()) {
        mStore.RemoveRecord(r.tree, r.id, caller);
        return done;
      }
      mRules.CheckRecord(r.value, r.id);
      mStore.WriteRecord(r.tree, r.id, caller, RecordRules::InOrder(r.value));
      return done;
    case Kind::RemoveRecord:
      mStore.RemoveRecord(r.tree, r.id, caller);
      return done;
    case Kind::WriteField:
    case Kind::RemoveField:
      // The store hands the current record to this callback and takes the new one from it. An
      // unused id starts from an empty object, and erasing an absent field changes nothing.
      mStore.WriteRecord(r.tree, r.id, caller, [&](const std::optional<Json>& current) {
        Json next = current.value_or(Json::object());
        if (r.kind == Kind::RemoveField || r.value.is_null()) {
          next.erase(r.field);
        } else {
          next[r.field] = r.value;
        }
        const Json ordered = RecordRules::InOrder(next);
        // The whole record is checked again, even after a removal, so a field change has to meet
        // the same rules as a full write.
        mRules.CheckRecord(ordered, r.id);
        return ordered;
      });
      return done;
    case Kind::ReadGood: {
      const std::vector<std::string> names = mStore.ReadGood(r.id, caller);
      // No names are reported as null rather than as an empty array.
      return Json{{"value", names.empty() ? Json() : Json(names)}}.dump();
    }
    case Kind::AppendGood:
      mStore.AppendGood(r.id, caller, mGoodPerHour, 3600 * 1000);
      return done;
    case Kind::RemoveGood:
      mStore.RemoveGood(r.id, caller);
      return done;
  }
  return done;
}

}  // namespace Server
