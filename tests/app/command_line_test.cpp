/*
 * Checks how a list of argument strings becomes a CommandLine, without starting the game. Parse
 * either returns a filled value or returns nothing and writes the reason to its error string, and
 * the tests look at both outcomes. Accepted and refused inputs are kept in two tables, each walked
 * by one loop, so a new option usually needs a row in both. The rows sit close to the limits,
 * which makes the tables the place to look up the accepted ranges. A last test compares the usage
 * text with what the parser recognises.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using App::CommandLine;
using Args = std::vector<std::string>;

// Builds the label that a failing row is reported under. The quotes keep empty arguments visible:
// {"--lang", ""} becomes '--lang' ''.
std::string Join(const Args& args) {
  std::string out;
  for (const std::string& a : args) {
    out += (out.empty() ? "" : " ") + ("'" + a + "'");
  }
  return out;
}

// Options without a natural default stay unset rather than zero, so that the program can tell "not
// given" from a given 0, as in `--frames 0` or `--seed 0`.
TEST(CommandLineTest, NoArgumentsGiveTheDefaults) {
  std::string error;
  const auto cl = CommandLine::Parse({}, error);
  ASSERT_TRUE(cl.has_value()) << error;
  EXPECT_FALSE(cl->help);
  EXPECT_FALSE(cl->headless);
  EXPECT_FALSE(cl->frames.has_value());
  EXPECT_TRUE(cl->screenshot.empty());
  EXPECT_FALSE(cl->fixed_dt.has_value());
  EXPECT_FALSE(cl->seed.has_value());
  EXPECT_TRUE(cl->data_dir.empty());
  EXPECT_TRUE(cl->lang.empty());
  // The default is a portrait window, 540 wide and 960 high.
  EXPECT_EQ(cl->window_width, 540);
  EXPECT_EQ(cl->window_height, 960);
  EXPECT_FALSE(cl->mute);
  EXPECT_TRUE(cl->record_audio.empty());
  EXPECT_FALSE(cl->trace);
  EXPECT_FALSE(cl->mission.has_value());
  EXPECT_FALSE(cl->level.has_value());
  EXPECT_FALSE(cl->ship.has_value());
  EXPECT_FALSE(cl->autopilot);
  EXPECT_TRUE(cl->db.empty());
}

// Each row parses from scratch and checks the fields that its arguments should have set.
TEST(CommandLineTest, ValidArgumentsSetTheirFields) {
  struct Case {
    Args args;
    std::function<void(const CommandLine&)> check;
  };
  // Limits that are themselves accepted have rows here: a step of exactly 1 second, the seed
  // 4294967295, which is the largest 32-bit unsigned value, and a window side of 64 or 4096.
  const std::vector<Case> cases = {
      {{"--help"}, [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
      {{"-h"}, [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
      {{"--headless"}, [](const CommandLine& c) { EXPECT_TRUE(c.headless); }},
      {{"--frames", "0"}, [](const CommandLine& c) { EXPECT_EQ(c.frames, 0); }},
      {{"--frames", "120"}, [](const CommandLine& c) { EXPECT_EQ(c.frames, 120); }},
      {{"--screenshot", "out/last.png"},
       [](const CommandLine& c) { EXPECT_EQ(c.screenshot, "out/last.png"); }},
      {{"--fixed-dt", "0.02"}, [](const CommandLine& c) { EXPECT_EQ(c.fixed_dt, 0.02); }},
      {{"--fixed-dt", "1"}, [](const CommandLine& c) { EXPECT_EQ(c.fixed_dt, 1.0); }},
      {{"--seed", "0"}, [](const CommandLine& c) { EXPECT_EQ(c.seed, 0u); }},
      {{"--seed", "4294967295"}, [](const CommandLine& c) { EXPECT_EQ(c.seed, 4294967295u); }},
      {{"--data-dir", "/tmp/wt data"},
       [](const CommandLine& c) { EXPECT_EQ(c.data_dir, "/tmp/wt data"); }},
      {{"--lang", "jp"}, [](const CommandLine& c) { EXPECT_EQ(c.lang, "jp"); }},
      {{"--lang", "us"}, [](const CommandLine& c) { EXPECT_EQ(c.lang, "us"); }},
      {{"--window", "720x1280"},
       [](const CommandLine& c) {
         // The width comes before the "x", the height after it.
         EXPECT_EQ(c.window_width, 720);
         EXPECT_EQ(c.window_height, 1280);
       }},
      {{"--window", "64x4096"},
       [](const CommandLine& c) {
         // The smallest and the largest side in one window: the two are checked separately and no
         // aspect ratio is enforced.
         EXPECT_EQ(c.window_width, 64);
         EXPECT_EQ(c.window_height, 4096);
       }},
      {{"--mute"}, [](const CommandLine& c) { EXPECT_TRUE(c.mute); }},
      {{"--record-audio", "out/mix.wav"},
       [](const CommandLine& c) { EXPECT_EQ(c.record_audio, "out/mix.wav"); }},
      {{"--trace"}, [](const CommandLine& c) { EXPECT_TRUE(c.trace); }},
      {{"--autopilot"}, [](const CommandLine& c) { EXPECT_TRUE(c.autopilot); }},
      {{"--input-script", "taps.txt"},
       [](const CommandLine& c) { EXPECT_EQ(c.input_script, "taps.txt"); }},
      {{"--mission", "2", "--level", "3", "--ship", "0"},
       [](const CommandLine& c) {
         // Missions and levels count from 1, ships from 0, so 0 is a real ship and has to differ
         // from an unset one.
         EXPECT_EQ(c.mission, 2);
         EXPECT_EQ(c.level, 3);
         EXPECT_EQ(c.ship, 0);
       }},
      {{"--ship", "3", "--ship-levels", "1,10,2,9"},
       [](const CommandLine& c) {
         // Four levels in the order given. Parse accepts 1 to 10 for each place and does not know
         // the limits of the chosen ship; those are checked later, when the game starts.
         EXPECT_EQ(c.ship_levels, (std::array<int, 4>{1, 10, 2, 9}));
       }},
      {{"--db", "sqlite:/tmp/rank.db"},
       [](const CommandLine& c) { EXPECT_EQ(c.db, "sqlite:/tmp/rank.db"); }},
      {{"--db", "http://127.0.0.1:8080"},
       [](const CommandLine& c) { EXPECT_EQ(c.db, "http://127.0.0.1:8080"); }},
      {{"--allies", "3"},
       [](const CommandLine& c) {
         // A plain number asks for that many of the best records and leaves the id list empty.
         EXPECT_EQ(c.allies_best, 3);
         EXPECT_TRUE(c.allies_ids.empty());
       }},
      {{"--allies", "house-01,9f1c2a7e-0b1d-4c55-8d2e-7a6b5c4d3e2f,x_2"},
       [](const CommandLine& c) {
         // Anything else is read as a comma-separated id list, and the count stays 0. Letters,
         // digits, hyphens and underscores all occur in accepted ids.
         EXPECT_EQ(c.allies_best, 0);
         EXPECT_EQ(c.allies_ids, (std::vector<std::string>{
                                     "house-01", "9f1c2a7e-0b1d-4c55-8d2e-7a6b5c4d3e2f", "x_2"}));
       }},
      {{"--trace-out", "out/trace.txt"},
       [](const CommandLine& c) { EXPECT_EQ(c.trace_out, "out/trace.txt"); }},
      {{"--headless", "--frames", "10", "--seed", "7", "--fixed-dt", "0.0166", "--autopilot"},
       [](const CommandLine& c) {
         EXPECT_TRUE(c.headless);
         EXPECT_EQ(c.frames, 10);
         EXPECT_EQ(c.seed, 7u);
         EXPECT_EQ(c.fixed_dt, 0.0166);
         EXPECT_TRUE(c.autopilot);
         // An option that was not given keeps its default even when many others are set.
         EXPECT_FALSE(c.mute);
       }},
      {{"--ads", "--consent", "refuse", "--ad-feed", "http://127.0.0.1:8080/ads/feed"},
       [](const CommandLine& c) {
         EXPECT_TRUE(c.ads);
         EXPECT_EQ(c.consent, "refuse");
         EXPECT_EQ(c.ad_feed, "http://127.0.0.1:8080/ads/feed");
       }},
      {{"--command", "RewardDialog", "--command", "NoAds true"},
       [](const CommandLine& c) {
         // The option may be repeated: the values are collected in order, and one with a space in
         // it stays a single command.
         EXPECT_EQ(c.commands, (std::vector<std::string>{"RewardDialog", "NoAds true"}));
       }},
      {{"--msaa", "1", "--vsync", "off", "--frame-cap", "0"},
       [](const CommandLine& c) {
         // The low ends: one sample, and a cap of 0, which is accepted although 9 is refused.
         EXPECT_EQ(c.msaa, 1);
         EXPECT_EQ(c.vsync, false);
         EXPECT_EQ(c.frame_cap, 0);
       }},
      {{"--msaa", "8", "--vsync", "on", "--frame-cap", "1000"},
       [](const CommandLine& c) {
         // The high ends: 8 samples and a cap of 1000; 16 and 1001 are refused in the other table.
         EXPECT_EQ(c.msaa, 8);
         EXPECT_EQ(c.vsync, true);
         EXPECT_EQ(c.frame_cap, 1000);
       }},
      {{"--headless"},
       [](const CommandLine& c) {
         EXPECT_FALSE(c.msaa || c.vsync || c.frame_cap) << "the stored settings stay in force";
       }},
      {{"--screenshot", "--headless"},
       [](const CommandLine& c) {
         // The word after a value option is consumed whatever it looks like, so this `--headless`
         // becomes the file name and does not switch anything on.
         EXPECT_EQ(c.screenshot, "--headless") << "a value is taken as it is";
         EXPECT_FALSE(c.headless);
       }},
  };
  for (const Case& c : cases) {
    // Adds the arguments to the failure message, since all rows share the same source lines.
    SCOPED_TRACE(Join(c.args));
    std::string error;
    const auto cl = CommandLine::Parse(c.args, error);
    // Stops the test here, because the check below dereferences the result.
    ASSERT_TRUE(cl.has_value()) << error;
    c.check(*cl);
  }
}

// The message must contain the offending option or word, so that a user with a long command line
// can see which part was wrong.
TEST(CommandLineTest, InvalidArgumentsFailNamingTheOption) {
  struct Case {
    Args args;
    const char* mentioned;  // the error names this
  };
  // Many rows lie one step outside a limit: 63 and 4097 for a window side, 4294967296 for the
  // seed, 11 for a ship level, nine ids for the allies. Others guard against lenient number
  // parsing: "10x" has a valid start, "nan" and "inf" are valid floating-point text, and
  // "99999999999" does not fit in 32 bits. Empty items, as in "a,,b" or "1,1,1,1,", are refused
  // rather than skipped.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--consent", "yes"}, "--consent"},
      {{"--command", ""}, "--command"},
      {{"--ad-feed"}, "--ad-feed"},
      {{"headless"}, "headless"},
      {{"--HEADLESS"}, "--HEADLESS"},
      {{"--frames"}, "--frames"},
      {{"--headless", "--seed"}, "--seed"},
      {{"--frames", "-1"}, "--frames"},
      {{"--frames", "ten"}, "--frames"},
      {{"--frames", "10x"}, "--frames"},
      {{"--frames", ""}, "--frames"},
      {{"--frames", "99999999999"}, "--frames"},
      {{"--fixed-dt", "0"}, "--fixed-dt"},
      {{"--fixed-dt", "-0.1"}, "--fixed-dt"},
      {{"--fixed-dt", "1.5"}, "--fixed-dt"},
      {{"--fixed-dt", "abc"}, "--fixed-dt"},
      {{"--fixed-dt", "nan"}, "--fixed-dt"},
      {{"--fixed-dt", "inf"}, "--fixed-dt"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--seed", "1.5"}, "--seed"},
      {{"--lang", "fr"}, "--lang"},
      {{"--lang", ""}, "--lang"},
      {{"--window", "720"}, "--window"},
      {{"--window", "x1280"}, "--window"},
      {{"--window", "720x"}, "--window"},
      {{"--window", "63x960"}, "--window"},
      {{"--window", "540x4097"}, "--window"},
      {{"--window", "16384x16384"}, "each side 64 to 4096"},
      {{"--window", "-720x1280"}, "--window"},
      {{"--window", "720x1280x3"}, "--window"},
      {{"--mission", "0"}, "--mission"},
      {{"--level", "0"}, "--level"},
      {{"--ship", "-1"}, "--ship"},
      {{"--screenshot", ""}, "--screenshot"},
      {{"--data-dir", ""}, "--data-dir"},
      {{"--input-script", ""}, "--input-script"},
      {{"--record-audio", ""}, "--record-audio"},
      {{"--db", ""}, "--db"},
      {{"--allies", "0"}, "--allies"},
      {{"--allies", "9"}, "--allies"},
      {{"--allies", ""}, "--allies"},
      {{"--allies", "a,,b"}, "--allies"},
      {{"--allies", "a,"}, "--allies"},
      {{"--allies", "../../etc"}, "--allies"},
      {{"--allies", "a b"}, "--allies"},
      {{"--allies", "a,b,c,d,e,f,g,h,i"}, "--allies"},
      {{"--ship-levels", "1,1,1"}, "--ship-levels"},
      {{"--ship-levels", "1,1,1,1,1"}, "--ship-levels"},
      {{"--ship-levels", "0,1,1,1"}, "--ship-levels"},
      {{"--ship-levels", "1,1,1,11"}, "--ship-levels"},
      {{"--ship-levels", "1,,1,1"}, "--ship-levels"},
      {{"--ship-levels", "1,1,1,1,"}, "--ship-levels"},
      {{"--ship-levels", "1, 1,1,1"}, "--ship-levels"},
      {{"--trace-out", ""}, "--trace-out"},
      {{"--msaa", "3"}, "--msaa"},
      {{"--msaa", "0"}, "--msaa"},
      {{"--msaa", "16"}, "--msaa"},
      {{"--vsync", "yes"}, "--vsync"},
      {{"--frame-cap", "9"}, "--frame-cap"},
      {{"--frame-cap", "1001"}, "--frame-cap"},
      {{"--frame-cap", "-60"}, "--frame-cap"},
      {{"--headless", "--frames", "5", "extra"}, "extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    std::string error;
    // Not fatal, so the message is still checked and the remaining rows still run.
    EXPECT_FALSE(CommandLine::Parse(c.args, error).has_value());
    EXPECT_NE(error.find(c.mentioned), std::string::npos) << "error: " << error;
  }
}

TEST(CommandLineTest, UsageListsEveryOption) {
  const std::string usage = CommandLine::Usage();
  // An option added to the parser and the usage text is covered only once it is added to this list
  // too.
  for (const char* option :
       {"--help",         "--headless",  "--frames",       "--screenshot", "--fixed-dt",
        "--seed",         "--data-dir",  "--lang",         "--window",     "--mute",
        "--record-audio", "--trace",     "--input-script", "--mission",    "--level",
        "--ship",         "--autopilot", "--db",           "--allies",     "--trace-out",
        "--ship-levels",  "--msaa",      "--vsync",        "--frame-cap"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
    std::string error;
    // Given alone, an option that takes a value fails for lack of it. That is fine here: only an
    // "unknown option" error would show that the usage text names something the parser does not
    // have.
    const auto cl = CommandLine::Parse({option}, error);
    EXPECT_EQ(error.find("unknown option"), std::string::npos)
        << option << " is listed but not accepted";
  }
}

}  // namespace
