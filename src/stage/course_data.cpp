/*
 * Turns JSON text into a CourseData value, or into one error message when the text cannot be used.
 * LoadCourseData follows a chain of base courses in the asset store through LoadAt, while
 * ParseCourseData lays one text over an optional base passed in. Both end in Apply, which hands
 * the sections to the Read functions and then runs Validate on the merged result. One Reader
 * travels along and holds the shared state: the first error, a message prefix and a flag. A
 * missing member keeps its current value, so layers must be applied from the most general to the
 * most specific.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/asset_store.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"
#include "stage/course.h"

namespace Game::Stage {
namespace {

using Json = Engine::Json;
// Depth counts from 0 at the requested course, so a course can stand on at most four levels of
// bases.
constexpr int kMaxBaseDepth = 4;
constexpr float kMinInterval = 0.1f;  // seconds; a generator never spawns faster

// Readers keep the current value when a member is missing and report a
// member of the wrong shape.
class Reader {
 public:
  explicit Reader(std::string* error) : mError(error) {}

  bool Ok() const { return mOk; }

  // Tests contains first because indexing a const Json with a missing key is undefined. A caller
  // must check is_object itself: contains is false on other kinds, so a list in place of an object
  // would read as one without members.
  void Float(const Json& obj, const char* key, float& out) {
    if (!obj.contains(key)) {
      return;
    }
    const Json& v = obj[key];
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
      Fail(std::string(key) + " must be a number");
      return;
    }
    out = v.get<float>();
  }
  // Reads through Float, so fractions are accepted and rounded, halves away from zero: 2.4 gives 2
  // and 2.5 gives 3.
  void Int(const Json& obj, const char* key, int& out) {
    float f = static_cast<float>(out);
    Float(obj, key, f);
    out = static_cast<int>(std::lround(f));
  }
  // Stricter than Int: it refuses fractions and even 3.0, which the parser stores as a float.
  void Uint(const Json& obj, const char* key, uint32_t& out) {
    if (!obj.contains(key)) {
      return;
    }
    if (!obj[key].is_number_integer() || obj[key].get<int64_t>() < 0) {
      Fail(std::string(key) + " must be a whole number >= 0");
      return;
    }
    out = static_cast<uint32_t>(obj[key].get<int64_t>());
  }
  // Writes elements as it checks them, so out may be partly filled on failure. Callers therefore
  // pass a scratch array and copy it only after true.
  bool Floats(const Json& v, const char* key, float* out, size_t n) {
    if (!v.is_array() || v.size() != n) {
      Fail(std::string(key) + " must be an array of " + std::to_string(n) + " numbers");
      return false;
    }
    for (size_t i = 0; i < n; ++i) {
      if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) {
        Fail(std::string(key) + " must hold numbers only");
        return false;
      }
      out[i] = v[i].get<float>();
    }
    return true;
  }
  void Vec2(const Json& obj, const char* key, Engine::Vector2& out) {
    float f[2];
    if (obj.contains(key) && Floats(obj[key], key, f, 2)) {
      out = {f[0], f[1]};
    }
  }
  void Vec3(const Json& obj, const char* key, Engine::Vector3& out) {
    float f[3];
    if (obj.contains(key) && Floats(obj[key], key, f, 3)) {
      out = {f[0], f[1], f[2]};
    }
  }
  // "#RRGGBB" or [r, g, b] in 0..1.
  void Color(const Json& obj, const char* key, Engine::Color& out) {
    if (!obj.contains(key)) {
      return;
    }
    const Json& v = obj[key];
    if (v.is_string()) {
      if (auto c = Engine::Color::FromHex(v.get<std::string>())) {
        out = *c;
        return;
      }
      Fail(std::string(key) + " is not a colour like \"#a0b0c0\"");
      return;
    }
    // A list carries no alpha, so the colour becomes opaque. That also switches on parts the sky
    // leaves out at alpha 0, such as a planet's ring.
    float f[3];
    if (Floats(v, key, f, 3)) {
      out = {f[0], f[1], f[2], 1};
    }
  }
  // Null stands for a missing member and for a wrong kind alike, but only the second marks a
  // failure. The pointer refers into obj and must not outlive it.
  const Json* Object(const Json& obj, const char* key) {
    if (!obj.contains(key)) {
      return nullptr;
    }
    if (!obj[key].is_object()) {
      Fail(std::string(key) + " must be an object");
      return nullptr;
    }
    return &obj[key];
  }
  void Bool(const Json& obj, const char* key, bool& out) {
    if (!obj.contains(key)) {
      return;
    }
    if (!obj[key].is_boolean()) {
      Fail(std::string(key) + " must be true or false");
      return;
    }
    out = obj[key].get<bool>();
  }
  void Text(const Json& obj, const char* key, std::string& out) {
    if (!obj.contains(key)) {
      return;
    }
    if (!obj[key].is_string()) {
      Fail(std::string(key) + " must be a text");
      return;
    }
    out = obj[key].get<std::string>();
  }
  // Like Vec3, but a missing member is an error too.
  void RequiredVec3(const Json& obj, const char* key, Engine::Vector3& out) {
    if (!obj.contains(key)) {
      Fail(std::string(key) + " is missing");
      return;
    }
    Vec3(obj, key, out);
  }
  // Only the first failure writes a message, since later ones may just follow from it. With the
  // context "enemies[2]." and the text "pos is missing" it reads "enemies[2].pos is missing". The
  // flag drops even without a string to write to.
  void Fail(const std::string& what) {
    if (mOk && mError) {
      *mError = mContext + what;
    }
    mOk = false;
  }
  // Prefix of the following messages ("enemies[2]."), "" for none.
  void SetContext(std::string context) { mContext = std::move(context); }

 private:
  std::string* mError;
  // Whoever sets this must reset it to "" afterwards, or later messages would name the wrong
  // element.
  std::string mContext;
  // Never returns to true, so one check after a run of reads covers them all.
  bool mOk = true;
};

std::string Indexed(const char* list, size_t i) {
  return std::string(list) + "[" + std::to_string(i) + "].";
}

// Keep these names in step with the message in ReadTheme, which spells them out again.
bool IsDressing(const std::string& kind) {
  for (const char* known : {"needles", "asteroids", "crystals", "forge", "pylons"}) {
    if (kind == known) {
      return true;
    }
  }
  return false;
}

void ReadSky(Reader& r, const Json& s, CourseData::SkyObjects& sky) {
  if (s.contains("bodies")) {
    if (!s["bodies"].is_array()) {
      r.Fail("sky_objects.bodies must be a list");
      return;
    }
    // A list replaces the inherited bodies as a whole. An empty one removes them, and without the
    // member they stay.
    sky.bodies.clear();
    for (size_t i = 0; i < s["bodies"].size() && r.Ok(); ++i) {
      const Json& b = s["bodies"][i];
      if (!b.is_object()) {
        r.SetContext(Indexed("sky_objects.bodies", i));
        r.Fail("must be an object");
        r.SetContext("");
        return;
      }
      r.SetContext(Indexed("sky_objects.bodies", i));
      CourseData::SkyBody body;
      r.Vec2(b, "direction", body.direction);
      r.Float(b, "size", body.size);
      r.Color(b, "color", body.color);
      r.Color(b, "ring", body.ring);
      r.Vec3(b, "ring_euler", body.ring_euler);
      r.Float(b, "bands", body.bands);
      r.Bool(b, "glow", body.glow);
      // The sky turns this angle into a radius of distance x tan(size). At 45 degrees the tangent
      // is 1, so the ball would reach the sky's centre, which follows the camera.
      if (!(body.size > 0 && body.size < 45)) {
        r.Fail("size must lie in (0, 45) degrees");
      }
      sky.bodies.push_back(body);
    }
    r.SetContext("");
  }
  r.SetContext("sky_objects.");
  r.Color(s, "sun", sky.sun);
  r.Float(s, "sun_size", sky.sun_size);
  r.Int(s, "stars", sky.stars);
  r.Color(s, "haze", sky.haze);
  r.Vec3(s, "haze_euler", sky.haze_euler);
  if (sky.stars < 0 || sky.stars > 5000) {
    r.Fail("stars must lie in 0..5000");
  }
  if (!(sky.sun_size > 0 && sky.sun_size < 45)) {
    r.Fail("sun_size must lie in (0, 45) degrees");
  }
  r.SetContext("");
}

// Serves both an inline theme object and a named one from the theme file. Absent members keep the
// values already in theme, so a theme may be partial.
void ReadTheme(Reader& r, const Json& t, CourseData::Theme& theme) {
  r.Color(t, "low", theme.low);
  r.Color(t, "mid", theme.mid);
  r.Color(t, "high", theme.high);
  r.Color(t, "sky", theme.sky);
  r.Color(t, "fog", theme.fog);
  r.Color(t, "tube", theme.tube);
  r.Color(t, "tube_glow", theme.tube_glow);
  r.Color(t, "cap", theme.cap);
  r.Color(t, "core", theme.core);
  r.Text(t, "dressing", theme.dressing);
  // Tests the resulting value, not the member, so a default or inherited dressing has to be a
  // known name too.
  if (!IsDressing(theme.dressing)) {
    r.Fail("dressing \"" + theme.dressing +
           "\" is none of needles, asteroids, crystals, forge, pylons");
  }
  if (const Json* sky = r.Object(t, "sky_objects")) {
    ReadSky(r, *sky, theme.sky_objects);
  }
}

void ReadTerrain(Reader& r, const Json& t, CourseData::Terrain& terrain) {
  r.Uint(t, "seed", terrain.seed);
  r.Float(t, "width", terrain.width);
  r.Float(t, "margin", terrain.margin);
  r.Float(t, "cell", terrain.cell);
  r.Float(t, "height", terrain.height);
  r.Float(t, "base", terrain.base);
  r.Float(t, "ridge", terrain.ridge);
  r.Float(t, "lane_width", terrain.lane_width);
  r.Float(t, "roughness", terrain.roughness);
  r.Float(t, "bounds_inset", terrain.bounds_inset);
  r.Float(t, "ceiling", terrain.ceiling);
  r.Int(t, "spires", terrain.spires);
}

void ReadTube(Reader& r, const Json& t, CourseData::Tube& tube) {
  if (t.contains("points")) {
    const Json& pts = t["points"];
    if (!pts.is_array() || pts.size() < 2) {
      r.Fail("tube.points must list at least 2 points");
    } else {
      // Collected aside and moved in only while no read has failed, so a bad point leaves no
      // half-filled tunnel. The new list replaces the old points instead of extending them.
      std::vector<Engine::Vector3> points;
      for (const Json& p : pts) {
        float f[3];
        if (!r.Floats(p, "tube.points", f, 3)) {
          break;
        }
        points.push_back({f[0], f[1], f[2]});
      }
      if (r.Ok()) {
        tube.points = std::move(points);
      }
    }
  }
  // The limits between the radii are left to Validate, because some of them may come from a base
  // course.
  r.Float(t, "radius", tube.radius);
  r.Float(t, "core_radius", tube.core_radius);
  r.Float(t, "chamber_radius", tube.chamber_radius);
  r.Float(t, "gate_size", tube.gate_size);
  r.Vec2(t, "disp_range", tube.disp_range);
}

void ReadCamera(Reader& r, const Json& c, CourseData::CameraValues& cam) {
  r.Vec2(c, "look_offset", cam.look_offset);
  r.Vec2(c, "pos_offset", cam.pos_offset);
  r.Vec2(c, "pos_offset_core", cam.pos_offset_core);
  r.Float(c, "fovy", cam.fovy);
  r.Float(c, "cam_per", cam.cam_per);
  r.Float(c, "cam_per_core", cam.cam_per_core);
  r.Float(c, "cam_force", cam.cam_force);
  r.Float(c, "cam_drag", cam.cam_drag);
  r.Float(c, "max_lag", cam.max_lag);
  r.Vec2(c, "frame_min", cam.frame_min);
  r.Vec2(c, "frame_max", cam.frame_max);
  r.Vec3(c, "result_player_goal", cam.result_player_goal);
  r.Float(c, "result_look_y", cam.result_look_y);
  r.Vec2(c, "result_rotate", cam.result_rotate);
  r.Vec2(c, "result_pos_offset", cam.result_pos_offset);
  r.Vec3(c, "result_light_dir", cam.result_light_dir);
  r.Float(c, "result_explosion_rate", cam.result_explosion_rate);
  r.Vec2(c, "result_explosion_scale", cam.result_explosion_scale);
}

// Names must match exactly, including case. A value that is not a string drops through to the same
// message as an unknown name.
void ReadRole(Reader& r, const Json& e, CourseData::Role& role) {
  if (!e.contains("role")) {
    return;
  }
  constexpr std::pair<const char*, CourseData::Role> kRoles[] = {
      {"Fixed", CourseData::Role::Fixed},
      {"Generated", CourseData::Role::Generated},
      {"Target", CourseData::Role::Target},
      {"Core", CourseData::Role::Core}};
  if (e["role"].is_string()) {
    for (const auto& [name, value] : kRoles) {
      if (e["role"].get<std::string>() == name) {
        role = value;
        return;
      }
    }
  }
  r.Fail("role must be \"Fixed\", \"Generated\", \"Target\" or \"Core\"");
}

void ReadEnemy(Reader& r, const Json& e, CourseData::Enemy& enemy) {
  if (!e.is_object()) {
    r.Fail("must be an object");
    return;
  }
  r.Text(e, "prefab", enemy.prefab);
  if (enemy.prefab.empty()) {
    r.Fail("prefab must name an enemy template");
  }
  r.RequiredVec3(e, "pos", enemy.pos);
  r.Vec3(e, "euler", enemy.euler);
  // Read after euler so that this shorthand wins over its y: euler [0, 90, 0] with yaw 45 ends at
  // y = 45.
  r.Float(e, "yaw", enemy.euler.y);
  // Assigned only when the member is there, so leaving it out keeps the default instead of forcing
  // 0.
  if (e.contains("ground")) {
    float ground = 0;
    r.Float(e, "ground", ground);
    enemy.ground = ground;
  }
  ReadRole(r, e, enemy.role);
}

void ReadEnemies(Reader& r, const Json& list, std::vector<CourseData::Enemy>& out) {
  if (!list.is_array()) {
    r.Fail("enemies must be a list");
    return;
  }
  // Elements start from defaults, not from the inherited enemy at the same index: the new list
  // replaces the old one entirely, and an empty list clears it.
  std::vector<CourseData::Enemy> enemies(list.size());
  for (size_t i = 0; i < list.size() && r.Ok(); ++i) {
    r.SetContext(Indexed("enemies", i));
    ReadEnemy(r, list[i], enemies[i]);
  }
  r.SetContext("");
  if (r.Ok()) {
    out = std::move(enemies);
  }
}

void ReadLots(Reader& r, const Json& list, std::vector<CourseData::Lot>& out) {
  if (!list.is_array()) {
    r.Fail("lots must be a list");
    return;
  }
  float total = 0;
  for (const Json& l : list) {
    CourseData::Lot lot;
    if (!l.is_object()) {
      r.Fail("lots must hold objects");
      return;
    }
    r.Text(l, "prefab", lot.prefab);
    r.Float(l, "rate", lot.rate);
    if (lot.prefab.empty() || !(lot.rate >= 0)) {
      r.Fail("every lot needs a prefab and a rate >= 0");
      return;
    }
    total += lot.rate;
    out.push_back(lot);
  }
  // Single lots may have a rate of 0, but not all of them: rates 0 and 2 pass with a total of 2,
  // while 0 and 0 fail. An empty list passes here, and ReadGenerator then asks for a prefab.
  if (!out.empty() && !(total > 0)) {
    r.Fail("lots need at least one rate above 0");
  }
}

void ReadInterval(Reader& r, const Json& g, Game::Param& interval) {
  if (!g.contains("interval")) {
    return;
  }
  std::optional<Game::Param> param = Game::Param::FromJson(g["interval"]);
  if (!param) {
    r.Fail("interval must be an object like {\"type\": \"Linear\", \"min\": 6, \"max\": 3}");
    return;
  }
  // Tries each level up to mMaxLevel, because a curve that starts high can still fall below the
  // floor later. The negated test also refuses NaN.
  for (int level = 1; level <= param->mMaxLevel; ++level) {
    if (!(param->GetValue(level) >= kMinInterval)) {
      r.Fail("interval must stay at or above 0.1 s at every level");
      return;
    }
  }
  interval = *param;
}

void ReadGenerator(Reader& r, const Json& g, CourseData::Generator& gen) {
  if (!g.is_object()) {
    r.Fail("must be an object");
    return;
  }
  r.Text(g, "name", gen.name);
  r.RequiredVec3(g, "center", gen.center);
  r.Vec3(g, "size", gen.size);
  r.Float(g, "yaw", gen.yaw);
  r.Text(g, "prefab", gen.prefab);
  if (g.contains("lots")) {
    ReadLots(r, g["lots"], gen.lots);
  }
  ReadInterval(r, g, gen.interval);
  r.Vec2(g, "range_x", gen.range_x);
  r.Vec2(g, "range_y", gen.range_y);
  r.Float(g, "range_z", gen.range_z);
  r.Float(g, "rot_y_range", gen.rot_y_range);
  r.Bool(g, "player_direction", gen.player_direction);
  r.Bool(g, "reverse", gen.reverse);
  if (!r.Ok()) {
    return;
  }
  // Either source is enough, and both may be given. The range test is strict, so [3, 3] is legal
  // while [5, -5] fails.
  if (gen.prefab.empty() && gen.lots.empty()) {
    r.Fail("needs a prefab or lots");
  } else if (!(gen.size.x > 0 && gen.size.y > 0 && gen.size.z > 0)) {
    r.Fail("size must be above 0");
  } else if (gen.range_x.x > gen.range_x.y || gen.range_y.x > gen.range_y.y) {
    r.Fail("range_x and range_y must be [min, max]");
  } else if (gen.rot_y_range < 0) {
    r.Fail("rot_y_range must not be negative");
  }
}

void ReadGenerators(Reader& r, const Json& list, std::vector<CourseData::Generator>& out) {
  if (!list.is_array()) {
    r.Fail("generators must be a list");
    return;
  }
  std::vector<CourseData::Generator> generators(list.size());
  for (size_t i = 0; i < list.size() && r.Ok(); ++i) {
    r.SetContext(Indexed("generators", i));
    // Set before reading, so a name in the JSON replaces it. The number is the list position: an
    // unnamed third generator becomes EnemyGen2, and inserting one before it shifts that number.
    generators[i].name = "EnemyGen" + std::to_string(i);
    ReadGenerator(r, list[i], generators[i]);
  }
  r.SetContext("");
  if (r.Ok()) {
    out = std::move(generators);
  }
}

void ReadTutorials(Reader& r, const Json& list, std::vector<CourseData::Tutorial>& out) {
  if (!list.is_array()) {
    r.Fail("tutorials must be a list");
    return;
  }
  std::vector<CourseData::Tutorial> tutorials(list.size());
  for (size_t i = 0; i < list.size() && r.Ok(); ++i) {
    r.SetContext(Indexed("tutorials", i));
    const Json& t = list[i];
    CourseData::Tutorial& tut = tutorials[i];
    if (!t.is_object()) {
      r.Fail("must be an object");
      // Leaves the loop, not the function, so that the context is still reset below.
      break;
    }
    r.RequiredVec3(t, "center", tut.center);
    r.Vec3(t, "size", tut.size);
    r.Text(t, "text", tut.text);
    r.Text(t, "release", tut.release);
    r.Float(t, "release_time", tut.release_time);
    r.Float(t, "time_scale", tut.time_scale);
    r.Int(t, "repeat_count", tut.repeat_count);
    if (!r.Ok()) {
      break;
    }
    // These checks see defaults as well as values from the JSON. A time_scale or repeat_count of 0
    // is accepted.
    if (tut.text.empty()) {
      r.Fail("text is missing");
    } else if (!(tut.size.x > 0 && tut.size.y > 0 && tut.size.z > 0)) {
      r.Fail("size must be above 0");
    } else if (tut.release != "Time" && tut.release != "Tap" && tut.release != "Action") {
      r.Fail("release must be \"Time\", \"Tap\" or \"Action\"");
    } else if (tut.time_scale < 0 || tut.repeat_count < 0) {
      r.Fail("time_scale and repeat_count must not be negative");
    }
  }
  r.SetContext("");
  if (r.Ok()) {
    out = std::move(tutorials);
  }
}

// Values a course cannot work with.
void Validate(Reader& r, const CourseData& d) {
  // ReadTube checks only a list that is present; this catches a course that got no points from its
  // layers.
  if (d.tube.points.size() < 2) {
    r.Fail("tube.points must list at least 2 points");
  }
  // PlanLayout takes the square root of chamber_radius squared minus radius squared, so the
  // chamber must be the wider one. With a radius of 10, a chamber of 11 fails and one of 13
  // passes.
  if (!(d.tube.radius > 0) || !(d.tube.chamber_radius > d.tube.radius * 1.2f)) {
    r.Fail("tube.chamber_radius must exceed 1.2 x tube.radius > 0");
  }
  if (!(d.tube.core_radius > 0) || d.tube.core_radius >= d.tube.chamber_radius) {
    r.Fail("tube.core_radius must lie in (0, chamber_radius)");
  }
  if (!(d.terrain.cell >= 5) || !(d.terrain.width >= 100) || d.terrain.margin < 0) {
    r.Fail("terrain.cell >= 5, terrain.width >= 100, terrain.margin >= 0");
  }
  if (d.start_size.x < 0 || d.start_size.y < 0 || d.start_size.z < 0) {
    r.Fail("start.size must not be negative");
  }
}

// Changes d in place and may leave it partly changed on false, so both callers drop it then. Later
// sections are still read after a failure, but the first message stays.
bool Apply(const Json& j, CourseData& d, std::string* error) {
  Reader r(error);
  if (!j.is_object()) {
    r.Fail("a course must be a JSON object");
    return false;
  }
  // A name of another kind is passed over without an error. LoadAt replaces the name afterwards
  // anyway.
  if (j.contains("name") && j["name"].is_string()) {
    d.name = j["name"].get<std::string>();
  }
  if (const Json* t = r.Object(j, "terrain")) {
    ReadTerrain(r, *t, d.terrain);
  }
  if (const Json* s = r.Object(j, "start")) {
    r.Vec3(*s, "center", d.start_center);
    r.Vec3(*s, "size", d.start_size);
    r.Float(*s, "yaw", d.start_yaw);
  }
  if (const Json* t = r.Object(j, "tube")) {
    ReadTube(r, *t, d.tube);
  }
  if (const Json* c = r.Object(j, "camera")) {
    ReadCamera(r, *c, d.camera);
  }
  // LoadAt has already applied a theme given as a string, so only the object form is read here and
  // a string is no error.
  if (j.contains("theme") && j["theme"].is_object()) {
    ReadTheme(r, j["theme"], d.theme);
  }
  if (const Json* f = r.Object(j, "fog")) {
    r.Float(*f, "start", d.fog.start);
    r.Float(*f, "end", d.fog.end);
  }
  if (const Json* l = r.Object(j, "light")) {
    r.Vec3(*l, "euler", d.light.euler);
    r.Color(*l, "color", d.light.color);
    r.Float(*l, "intensity", d.light.intensity);
    r.Color(*l, "ambient", d.light.ambient);
  }
  if (j.contains("enemies")) {
    ReadEnemies(r, j["enemies"], d.enemies);
  }
  if (j.contains("generators")) {
    ReadGenerators(r, j["generators"], d.generators);
  }
  if (const Json* c = r.Object(j, "core")) {
    r.SetContext("core.");
    r.Text(*c, "prefab", d.core.prefab);
    r.SetContext("");
  }
  if (j.contains("tutorials")) {
    ReadTutorials(r, j["tutorials"], d.tutorials);
  }
  if (r.Ok()) {
    Validate(r, d);
  }
  return r.Ok();
}

// The false argument turns exceptions off, so broken text comes back as a discarded value. Any
// valid JSON passes, and callers test for an object themselves.
std::optional<Json> ParseJson(const std::string& text, std::string* error) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) {
      *error = "not valid JSON";
    }
    return std::nullopt;
  }
  return j;
}

bool ApplyNamedTheme(const std::string& theme_name, CourseData& d, std::string* error) {
  auto text = Engine::AssetStore::Instance().LoadText("Stages/Themes");
  std::optional<Json> themes = text ? ParseJson(*text, error) : std::nullopt;
  // The order matters: indexing this non-const Json with an unknown key would insert a null
  // member, so contains comes first.
  if (!themes || !themes->is_object() || !themes->contains(theme_name) ||
      !(*themes)[theme_name].is_object()) {
    if (error) {
      *error = "unknown theme \"" + theme_name + "\" (Stages/Themes)";
    }
    return false;
  }
  Reader r(error);
  ReadTheme(r, (*themes)[theme_name], d.theme);
  return r.Ok();
}

// Builds from the bottom up: defaults or the loaded base, then a named theme, then this file's own
// members, so the later step wins. Each level adds its prefix to an error from below, for example
// "Stages/a: Stages/b: no such file".
std::optional<CourseData> LoadAt(const std::string& name, std::string* error, int depth) {
  auto fail = [&](const std::string& why) -> std::optional<CourseData> {
    if (error) {
      *error = "Stages/" + name + ": " + why;
    }
    return std::nullopt;
  };
  // This also ends a loop of bases: a course naming itself loads at depths 0 to 4 and fails at 5.
  if (depth > kMaxBaseDepth) {
    return fail("base courses nest too deep");
  }
  auto text = Engine::AssetStore::Instance().LoadText("Stages/" + name);
  if (!text) {
    return fail("no such file");
  }
  std::string why;
  std::optional<Json> j = ParseJson(*text, &why);
  if (!j || !j->is_object()) {
    return fail(j ? "a course must be a JSON object" : why);
  }
  CourseData data;
  if (j->contains("base")) {
    if (!(*j)["base"].is_string()) {
      return fail("base must name a course");
    }
    auto base = LoadAt((*j)["base"].get<std::string>(), &why, depth + 1);
    if (!base) {
      return fail(why);
    }
    data = std::move(*base);
  }
  // Must follow the base, whose assignment would overwrite the theme.
  if (j->contains("theme") && (*j)["theme"].is_string() &&
      !ApplyNamedTheme((*j)["theme"].get<std::string>(), data, &why)) {
    return fail(why);
  }
  if (!Apply(*j, data, &why)) {
    return fail(why);
  }
  // Set last, so the course carries the name it was loaded by and not its base's.
  data.name = name;
  return data;
}

}  // namespace

// Works on a copy, so the caller's base stays unchanged. A base member or a theme name inside the
// text is not followed here; LoadAt does that.
std::optional<CourseData> ParseCourseData(const std::string& text, std::string* error,
                                          const CourseData* base) {
  std::optional<Json> j = ParseJson(text, error);
  if (!j) {
    return std::nullopt;
  }
  CourseData data = base ? *base : CourseData();
  if (!Apply(*j, data, error)) {
    return std::nullopt;
  }
  return data;
}

std::optional<CourseData> LoadCourseData(const std::string& name, std::string* error) {
  std::string why;
  auto data = LoadAt(name, &why, 0);
  if (!data && error) {
    *error = why;
  }
  return data;
}

}  // namespace Game::Stage
