// What the server refuses: each request of the table is answered with its
// status and error field, and leaves every table as it was.
#include <gtest/gtest.h>

#include <limits>

#include "server/credentials.h"
#include "server_fixture.h"

namespace Testing {
namespace {

// Selects the token sent with a row. Owner and Other are the valid accounts A and B, None leaves
// the token empty, and the last three give tokens that must be answered with 401.
enum class Who { Owner, Other, None, Expired, Tampered, WrongKey };

// One request and the answer expected for it. The placeholders are filled in just before sending,
// so a row can be written without the account's real id.
struct Refusal {
  const char* name;
  Who who;
  const char* method;
  std::string path;  // "{A}" is the first account's id
  std::string body;  // "{REC}" is a valid record of A by the sender
  int status;
  const char* field;
  const char* says = "";  // part of the error text, where several checks share a field
};

// The parameter is the name of a storage backend, so the whole table runs once for each entry of
// ServerBackends().
class ServerSecurityTest : public ServerFixture {};

std::string Fill(std::string text, const std::string& key, const std::string& value) {
  // The search resumes behind the inserted value, so a value that itself contains the key is not
  // expanded again and the loop ends. The key must not be empty, since an empty one matches at
  // each position.
  for (size_t at = text.find(key); at != std::string::npos;
       at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

TEST_P(ServerSecurityTest, RefusedRequestsChangeNothing) {
  const TestAccount a = NewAccount();
  const TestAccount b = NewAccount();
  // These writes give the refused requests something to damage. Without stored rows, a removal
  // that wrongly went through would leave the same fingerprint as one that was refused.
  ASSERT_EQ(Call("PUT", "/v1/tree/ranking0/" + a.uid, a.token, Record(a.uid, "Alpha", 500).dump())
                ->status,
            200);
  ASSERT_EQ(Call("PUT", "/v1/tree/ranking0/" + b.uid, b.token, Record(b.uid, "Bravo", 400).dump())
                ->status,
            200);
  // B appends to A's list and gets 200: appending is open to another account, while reading or
  // erasing that list is refused in the table.
  ASSERT_EQ(Call("POST", "/v1/tree/GoodList/" + a.uid, b.token, R"({"append":"x"})")->status, 200);

  const Server::TokenSigner signer(*Server::ParseSigningKey(kKeyHex));
  // This key differs from the one above, so its token is well formed and unexpired but carries a
  // foreign signature.
  const Server::TokenSigner foreign(std::string(32, 'k'));
  const int64_t now = time(nullptr);
  std::string tampered = a.token;
  // The swap guarantees a change: writing a fixed 'A' would leave the token intact whenever that
  // character was an 'A' already.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';

  // Each flight below starts from the same Flight() and breaks one rule, so the error text shows
  // which check refused it.
  auto speeding = Flight();
  speeding[7].pos.x = -1150;  // inside the course, but 2300 units in 3 s
  speeding[8].pos.x = 1150;
  auto outside = Flight();
  outside[3].pos.x = 1e6f;
  auto backwards = Flight();
  backwards[4].time = 1.0f;
  auto negative_event = Flight();  // the lowest int: its bit test must not overflow
  negative_event[2].flag = std::numeric_limits<int>::min();
  auto long_gap = Flight();
  // All samples from 10 on move by the same 20 s, which opens a single gap between samples 9 and
  // 10. Moving sample 10 alone could place it after sample 11 and trip the time order check
  // instead.
  for (size_t i = 10; i < long_gap.size(); ++i) {
    long_gap[i].time += 20.0f;
  }
  std::vector<Game::TraceData> endless(100);  // back and forth along the course for 297 s
  // z runs 0, 100 ... 900 and then drops back to 0, so the largest step is 900 units in 3 s, or
  // 300 per second. The flight must be refused for its length, not its speed.
  for (size_t i = 0; i < endless.size(); ++i) {
    endless[i].pos = Engine::Vector3(0, 20, static_cast<float>(i % 10) * 100.0f);
    endless[i].time = static_cast<float>(i) * 3.0f;
  }
  // 71680 characters, above the 65536 allowed for a trace. The row expects 422 and not 413, so the
  // limit on the body has to let it through. 'A' belongs to the Base64 alphabet, which leaves size
  // as the complaint.
  const std::string huge_trace(70 * 1024, 'A');
  const std::string not_base64 = "@@@@";
  std::string trailing = Trace(Flight());  // a valid text with bytes after the last sample
  {
    // Decoding, appending and encoding again keeps the text valid Base64 with intact samples, so
    // only a check for leftover bytes can refuse it.
    auto bytes = Game::Tracer::FromBase64(trailing);
    bytes.insert(bytes.end(), {1, 2, 3});
    trailing = Game::Tracer::ToBase64(bytes);
  }
  // Changes or removes a single key of an otherwise good record, so the field in the answer must
  // be that key. The "{A}" id stays in the text until the loop fills it.
  const auto record_with = [&](const char* key, const ServerJson& value) {
    ServerJson r = Record("{A}", "Alpha", 600);
    // A discarded value is the mark for "remove this key"; null could not serve, because it is a
    // value a record can really hold.
    if (value.is_discarded()) {
      r.erase(key);
    } else {
      r[key] = value;
    }
    return r.dump();
  };
  const ServerJson missing(ServerJson::value_t::discarded);

  // As the rows use them, 401 is a bad or absent token, 403 another account's data, 400 a
  // malformed request, 422 a readable body with an unacceptable value, 404 an unknown tree or
  // field, and 405 an operation the target does not take.
  const std::vector<Refusal> table = {
      {"other's record written", Who::Other, "PUT", "/v1/tree/ranking0/{A}", "{REC}", 403, "id"},
      {"other's field written", Who::Other, "PUT", "/v1/tree/ranking0/{A}/score", "999999", 403,
       "id"},
      {"other's record removed", Who::Other, "DELETE", "/v1/tree/ranking0/{A}", "", 403, "id"},
      {"other's record removed by null", Who::Other, "PUT", "/v1/tree/ranking0/{A}", "null", 403,
       "id"},
      {"other's field removed", Who::Other, "DELETE", "/v1/tree/ranking0/{A}/name", "", 403, "id"},
      {"other's good list read", Who::Other, "GET", "/v1/tree/GoodList/{A}", "", 403, "id"},
      {"other's good list erased", Who::Other, "DELETE", "/v1/tree/GoodList/{A}", "", 403, "id"},
      {"good list overwritten", Who::Owner, "PUT", "/v1/tree/GoodList/{A}", "[\"a\"]", 405,
       "method"},
      {"no token", Who::None, "GET", "/v1/tree/ranking0/{A}", "", 401, "token"},
      {"no token write", Who::None, "PUT", "/v1/tree/ranking0/{A}", "{REC}", 401, "token"},
      {"expired token", Who::Expired, "PUT", "/v1/tree/ranking0/{A}", "{REC}", 401, "token"},
      {"tampered token", Who::Tampered, "PUT", "/v1/tree/ranking0/{A}", "{REC}", 401, "token"},
      {"token of another key", Who::WrongKey, "PUT", "/v1/tree/ranking0/{A}", "{REC}", 401,
       "token"},
      {"oversized body", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", std::string(200 * 1024, ' '),
       413, "body"},
      {"malformed JSON", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", "{\"id\": ", 400, "body"},
      {"malformed append", Who::Owner, "POST", "/v1/tree/GoodList/{A}", "{\"append\": 3}", 400,
       "append"},
      {"score as text", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("score", "7"), 422,
       "score"},
      {"score as fraction", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("score", 7.5),
       422, "score"},
      {"field of the wrong type", Who::Owner, "PUT", "/v1/tree/ranking0/{A}/trace", "12", 422,
       "trace"},
      {"field removed", Who::Owner, "DELETE", "/v1/tree/ranking0/{A}/name", "", 422, "name"},
      {"missing key", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("good", missing), 422,
       "good"},
      {"unknown key", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("admin", true), 422,
       "admin"},
      {"id unlike the path's", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       Record("zz", "Alpha", 1).dump(), 422, "id"},
      {"name of 17 characters", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("name", "ABCDEFGHIJKLMNOPQ"), 422, "name"},
      {"empty name", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("name", ""), 422,
       "name"},
      {"negative score", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("score", -1), 422,
       "score"},
      {"achieve past 100", Who::Owner, "PUT", "/v1/tree/ranking0/{A}", record_with("achieve", 101),
       422, "achieve"},
      {"ship that does not exist", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("player_id", 8), 422, "player_id"},
      {"level past every ship's", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("shield_lv", 99), 422, "shield_lv"},
      {"date far ahead", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("date", 99999999999999999LL), 422, "date"},
      {"trace over 64 KiB", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", huge_trace), 422, "trace", "64 KiB"},
      {"trace not Base64", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", not_base64), 422, "trace", "not a trace"},
      {"trace with trailing bytes", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", trailing), 422, "trace", "after the last sample"},
      {"flight faster than a ship", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(speeding)), 422, "trace", "faster"},
      {"flight outside the course", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(outside)), 422, "trace", "outside the course"},
      {"event flag below zero", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(negative_event)), 422, "trace", "unknown event"},
      {"flight back in time", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(backwards)), 422, "trace", "earlier"},
      {"samples too far apart", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(long_gap)), 422, "trace", "too long after"},
      {"flight longer than a mission", Who::Owner, "PUT", "/v1/tree/ranking0/{A}",
       record_with("trace", Trace(endless)), 422, "trace", "longer than any mission"},
      {"traversal", Who::Owner, "GET", "/v1/tree/ranking0/../accounts", "", 400, "path"},
      {"encoded traversal", Who::Owner, "PUT", "/v1/tree/ranking0/%2e%2e/{A}", "{REC}", 400,
       "path"},
      {"wildcard id", Who::Owner, "DELETE", "/v1/tree/ranking0/*", "", 400, "id"},
      {"percent id", Who::Owner, "DELETE", "/v1/tree/ranking0/%25", "", 400, "id"},
      {"SQL in the id", Who::Owner, "PUT", "/v1/tree/ranking0/x'%3BDROP%20TABLE%20records%3B--",
       "{REC}", 400, "id"},
      {"SQL in the tree", Who::Owner, "GET",
       "/v1/tree/ranking0%20OR%201=1?orderBy=score&limitToFirst=5", "", 404, "path"},
      {"unknown tree", Who::Owner, "GET", "/v1/tree/accounts/{A}", "", 404, "path"},
      {"unknown field", Who::Owner, "PUT", "/v1/tree/ranking0/{A}/owner", "\"b\"", 404, "field"},
      {"listing by an unindexed key", Who::Owner, "GET",
       "/v1/tree/ranking0?orderBy=name&limitToFirst=5", "", 400, "orderBy"},
      {"listing without a limit", Who::Owner, "GET", "/v1/tree/ranking0?orderBy=score", "", 400,
       "limit"},
      {"listing past the limit", Who::Owner, "GET",
       "/v1/tree/ranking0?orderBy=score&limitToLast=100000", "", 400, "limit"},
      {"whole tree written", Who::Owner, "PUT", "/v1/tree/ranking0", "{}", 405, "path"},
  };

  // Taken after the set-up writes and compared once after the loop, so a mismatch says that some
  // row wrote, not which one.
  const std::string before = StoreFingerprint();
  for (const Refusal& c : table) {
    SCOPED_TRACE(c.name);
    std::string token;
    switch (c.who) {
      case Who::Owner:
        token = a.token;
        break;
      case Who::Other:
        token = b.token;
        break;
      case Who::None:
        break;
      case Who::Expired:
        // Expired one second before `now` was read, so it is already out of date when sent,
        // however fast the test runs.
        token = signer.Issue({a.uid, false, now - 1});
        break;
      case Who::Tampered:
        token = tampered;
        break;
      case Who::WrongKey:
        // The expiry lies ten minutes ahead, which leaves the signature as the reason for refusal.
        token = foreign.Issue({a.uid, true, now + 600});
        break;
    }
    // The outer Fill is for the bodies made by record_with, whose id is still "{A}". The "{REC}"
    // record differs from the stored one in name and score, so accepting it would change the
    // fingerprint.
    const std::string body =
        Fill(Fill(c.body, "{REC}", Record(a.uid, "Mallory", 999999).dump()), "{A}", a.uid);
    auto res = Call(c.method, Fill(c.path, "{A}", a.uid), token, body);
    // A missing response would be dereferenced below, so this stops the test, while a wrong status
    // or field only marks the row and lets the next ones run.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // With exceptions off, an unparsable answer becomes a discarded value, which fails the object
    // check and prints the raw body.
    const auto answer = ServerJson::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << res->body;
    EXPECT_EQ(answer.value("field", ""), c.field) << res->body;
    // Rows that leave `says` empty pass here, since an empty string is found at position 0 of any
    // text.
    EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << res->body;
  }
  EXPECT_EQ(StoreFingerprint(), before);
}

// The backend's name becomes the test's suffix, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ServerSecurityTest, ::testing::ValuesIn(ServerBackends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace Testing
