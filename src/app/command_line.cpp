/*
 * Turns the argument list into a filled CommandLine, or into an error text and no result. Parse
 * builds one table of options that take a value and one of plain flags, both writing straight into
 * the local result, and then walks the arguments once. A handler that returns false ends the
 * parse, so a half-filled result is not handed out. The rule that ties --sorties to other options
 * is checked after the walk, which makes the order of the arguments irrelevant to it.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "persistence/display_settings.h"

namespace App {
namespace {

// The whole text has to be the number: "12x", " 12", "+12" and an empty text fail, and so does a
// value too large for T. For an unsigned T a minus sign fails as well.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "N" (1 to kMaxAllies) or a list of record ids "ID,ID,..." (letters, digits, '-' and '_';
// at most kMaxAllies of them).
bool ParseAllies(const std::string& text, CommandLine& cl) {
  int n = 0;
  if (ParseNumber(text, n)) {
    // Text that is a number as a whole is taken as a count, so "3" asks for three allies while
    // "3,abc" is a list of two ids.
    cl.allies_best = n;
    return n >= 1 && n <= CommandLine::kMaxAllies;
  }
  std::vector<std::string> ids;
  size_t at = 0;
  // The bound includes the text's end so that a trailing comma is noticed: "a," gives "a" and then
  // an empty id, which is refused. After a last id without a comma, at is one past the size and
  // the loop ends.
  while (at <= text.size()) {
    const size_t end = std::min(text.find(',', at), text.size());
    std::string id = text.substr(at, end - at);
    const bool ok =
        !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
          // The cast is needed because isalnum is undefined for negative char values, which bytes
          // outside ASCII can be.
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!ok) {
      return false;
    }
    ids.push_back(std::move(id));
    at = end + 1;
  }
  if (ids.size() > static_cast<size_t>(CommandLine::kMaxAllies)) {
    return false;
  }
  // Stored only after every id and the count have passed.
  cl.allies_ids = std::move(ids);
  return true;
}

// "C,S,B,H": four status levels, each 1 to 10.
bool ParseShipLevels(const std::string& text, CommandLine& cl) {
  std::array<int, 4> levels{};
  size_t at = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    // The last level takes all the remaining text, so a fifth number fails: "1,2,3,4,5" leaves
    // "4,5", which is not a number. With too few commas the search finds none and the text is
    // refused.
    const size_t end = i + 1 < levels.size() ? text.find(',', at) : text.size();
    if (end == std::string::npos || !ParseNumber(text.substr(at, end - at), levels[i]) ||
        levels[i] < 1 || levels[i] > 10) {
      return false;
    }
    at = end + 1;
  }
  // The limit of 10 applies to all ships alike; the chosen ship's own maximums are checked by
  // ShipLevelsFit before the sortie is prepared.
  cl.ship_levels = levels;
  return true;
}

}  // namespace

// This text is separate from the tables in Parse and nothing compares the two, so a new or changed
// option has to be edited in both places.
std::string CommandLine::Usage() {
  return "usage: wingtrace [options]\n"
         "  --help                 show this text\n"
         "  --headless             run without a window (offscreen or no rendering)\n"
         "  --frames N             exit after N frames\n"
         "  --screenshot PATH      write the last frame as PNG\n"
         "  --fixed-dt S           advance every frame by S seconds (deterministic)\n"
         "  --seed N               seed the random generator (default: a new seed each run,\n"
         "                         named in the sortie summary)\n"
         "  --data-dir DIR         where saves, analytics and crash reports go\n"
         "  --lang jp|us           text language\n"
         "  --window WxH           window size (default 540x960; each side 64 to 4096)\n"
         "  --mute                 no sound\n"
         "  --record-audio FILE    write the mix to FILE (WAV, 48 kHz stereo float) instead\n"
         "                         of the speakers, in step with the frame clock\n"
         "  --trace                development traces and engine log\n"
         "  --debug                debug tools: F1 or ` console, F3 overlay\n"
         "  --input-script FILE    inject scripted input events\n"
         "  --mission M --level L --ship K   start a sortie directly\n"
         "  --ship-levels C,S,B,H  with --ship: its Cost, Shield, Beam and Homing levels,\n"
         "                         saved before the sortie (each 1 to the ship's maximum)\n"
         "  --autopilot            a built-in pilot flies the ship (implies --summary);\n"
         "                         without --mission it plays through the screens\n"
         "  --sorties N            with --autopilot and no --mission: stop after N sorties\n"
         "                         (default 1), one JSON line each\n"
         "  --summary              end the sortie's run with its summary as JSON\n"
         "  --db URL               ranking database: sqlite:PATH (default <data "
         "dir>/ranking.sqlite)\n"
         "                         memory: (nothing kept) or http://HOST:PORT (a ranking\n"
         "                         server); default: the stored setting\n"
         "                         setting_ranking_database, else the file\n"
         "  --ads                  ad networks and the consent form also when headless\n"
         "  --consent allow|refuse answer the consent question before start\n"
         "  --ad-feed ADDR         the placement ad network's feed (file or http://)\n"
         "  --command \"NAME [V]\"  run a debug command once the first screen is up\n"
         "  --allies N|ID,ID,...   fly beside the N best ranking records with a trace, or\n"
         "                         the records with these ids (at most 8)\n"
         "  --trace-out FILE       write the sortie's recorded trace text to FILE at its end\n"
         "  --msaa 1|2|4|8         samples per pixel of anti-aliasing (1 = off; stored\n"
         "                         setting, default 4)\n"
         "  --vsync on|off         wait for the display (stored setting, default on)\n"
         "  --frame-cap N          at most N frames per second, 10 to 1000, 0 = no cap\n"
         "                         (stored setting, default 0)\n";
}

// The error text is written only on failure. If an option that stores one value is repeated, the
// later value replaces the earlier.
std::optional<CommandLine> CommandLine::Parse(const std::vector<std::string>& args,
                                              std::string& error) {
  CommandLine cl;
  using Handler = std::function<bool(const std::string&)>;
  // Makes a handler for a whole number from min to max, both included. It keeps a reference to a
  // field of cl, which is valid because the tables live no longer than cl does.
  auto int_option = [&](std::optional<int>& field, int min, int max = 1 << 30) {
    return [&field, min, max](const std::string& v) {
      int n = 0;
      if (!ParseNumber(v, n) || n < min || n > max) {
        return false;
      }
      field = n;
      return true;
    };
  };
  // Some handlers assign before they test, as --lang and the path options do. A refused value may
  // therefore already be in cl, but a failed parse drops cl.
  const std::map<std::string, Handler> with_value = {
      {"--frames", int_option(cl.frames, 0)},
      {"--screenshot", [&](const std::string& v) { return !(cl.screenshot = v).empty(); }},
      {"--fixed-dt",
       [&](const std::string& v) {
         double d = 0;
         // Written as a negated range so that "nan" is refused too: comparisons with it are false,
         // whereas testing d <= 0 || d > 1 would let it through.
         if (!ParseNumber(v, d) || !(d > 0 && d <= 1)) {
           return false;
         }
         cl.fixed_dt = d;
         return true;
       }},
      {"--seed",
       [&](const std::string& v) {
         // The unsigned type sets the range: 0 to 4294967295, with no negative seeds.
         uint32_t s = 0;
         if (!ParseNumber(v, s)) {
           return false;
         }
         cl.seed = s;
         return true;
       }},
      {"--data-dir", [&](const std::string& v) { return !(cl.data_dir = v).empty(); }},
      {"--lang",
       [&](const std::string& v) {
         cl.lang = v;
         return v == "jp" || v == "us";
       }},
      {"--window",
       [&](const std::string& v) {
         // Splits at the first x, so "540x960" gives 540 and 960. A second x ends up in the height
         // and makes it fail as a number.
         auto x = v.find('x');
         if (x == std::string::npos) {
           return false;
         }
         int w = 0;
         int h = 0;
         if (!ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
             std::min(w, h) < kMinWindowSide || std::max(w, h) > kMaxWindowSide) {
           return false;
         }
         cl.window_width = w;
         cl.window_height = h;
         return true;
       }},
      {"--record-audio", [&](const std::string& v) { return !(cl.record_audio = v).empty(); }},
      {"--input-script", [&](const std::string& v) { return !(cl.input_script = v).empty(); }},
      {"--mission", int_option(cl.mission, 1, 4)},
      {"--level", int_option(cl.level, 1, 10)},
      {"--ship", int_option(cl.ship, 0, 7)},
      {"--ship-levels", [&](const std::string& v) { return ParseShipLevels(v, cl); }},
      {"--sorties", int_option(cl.sorties, 1, 100000)},
      {"--db", [&](const std::string& v) { return !(cl.db = v).empty(); }},
      {"--consent",
       [&](const std::string& v) {
         cl.consent = v;
         return v == "allow" || v == "refuse";
       }},
      {"--ad-feed", [&](const std::string& v) { return !(cl.ad_feed = v).empty(); }},
      {"--command",
       [&](const std::string& v) {
         if (v.empty() || v.size() > 256) {
           return false;
         }
         // Appended rather than replaced: repeated --command options all run, in the order given.
         cl.commands.push_back(v);
         return true;
       }},
      {"--allies", [&](const std::string& v) { return ParseAllies(v, cl); }},
      {"--trace-out", [&](const std::string& v) { return !(cl.trace_out = v).empty(); }},
      {"--msaa",
       [&](const std::string& v) {
         int n = 0;
         const auto& offered = DisplaySettings::kSampleChoices;
         // Accepts only the sample counts the display settings offer, not every number in between.
         if (!ParseNumber(v, n) || std::find(offered.begin(), offered.end(), n) == offered.end()) {
           return false;
         }
         cl.msaa = n;
         return true;
       }},
      {"--vsync",
       [&](const std::string& v) {
         cl.vsync = v == "on";
         return v == "on" || v == "off";
       }},
      {"--frame-cap",
       [&](const std::string& v) {
         int n = 0;
         // 0 passes as no cap even though it lies below the minimum: 0, 10 and 1000 are accepted,
         // 5 and 1001 are not.
         if (!ParseNumber(v, n) || (n != 0 && (n < kMinFrameCap || n > kMaxFrameCap))) {
           return false;
         }
         cl.frame_cap = n;
         return true;
       }},
  };
  // The pointers lead into cl. A flag can only be switched on, so repeating it changes nothing.
  const std::map<std::string, bool*> flags = {
      {"--help", &cl.help},   {"-h", &cl.help},           {"--headless", &cl.headless},
      {"--mute", &cl.mute},   {"--trace", &cl.trace},     {"--autopilot", &cl.autopilot},
      {"--debug", &cl.debug}, {"--summary", &cl.summary}, {"--ads", &cl.ads},
  };

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (auto f = flags.find(arg); f != flags.end()) {
      *f->second = true;
      continue;
    }
    auto o = with_value.find(arg);
    if (o == with_value.end()) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    // Takes the next argument as the value whatever it looks like, so "--db --mute" sets the
    // database to "--mute" and does not mute.
    const std::string& value = args[++i];
    if (!o->second(value)) {
      error = "bad value for " + arg + ": " + value;
      if (arg == "--window") {
        error += " (WxH, each side " + std::to_string(kMinWindowSide) + " to " +
                 std::to_string(kMaxWindowSide) + ")";
      }
      return std::nullopt;
    }
  }
  // Tests whether the options were given, not their values, so --ship 0 counts as a ship.
  if (cl.sorties && (!cl.autopilot || cl.mission || cl.level || cl.ship)) {
    error = "--sorties needs --autopilot without --mission, --level or --ship";
    return std::nullopt;
  }
  return cl;
}

}  // namespace App
