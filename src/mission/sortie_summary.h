#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/vector3.h"

namespace Game {

class Manager;

// Watches one sortie of the in-game screen, however it is flown (the autopilot, a scripted
// input or a player), and ends the run once the mission is over: at a clear's debriefing
// (after its result fly-by), or when the game leaves the in-game screen. Its figures survive the game manager,
// so the summary still describes the sortie after the screen has returned to the title.
class SortieSummary : public Engine::Behaviour {
 public:
  // Samples the frame just drawn; the run's loop calls it after every frame.
  void AfterFrame();
  // One line of JSON describing the sortie so far.
  std::string Summary() const;
  void SetSeed(uint32_t seed) { mSeed = seed; }
  // Whether the end of the sortie ends the run (the default); the menu pilot keeps playing.
  void SetQuitWhenOver(bool on) { mQuitWhenOver = on; }
  bool IsOver() const { return mOver; }
  // Frames in which the stage camera chased the user's ship, and those of them with the
  // ship's centre outside the HUD's safe frame (or behind the camera).
  long long ChasedFrames() const { return mChased; }
  long long OffFrames() const { return mOffFrame; }
  // The user's recorded trace text, last seen.
  const std::string& TraceText() const { return mTraceText; }

 private:
  // Copies what the summary reports while the game manager and the ship still exist.
  void Remember(Manager& manager);
  void WatchFlight(const Manager& manager);
  void WatchFrame(const Manager& manager);
  bool IsMissionOver(const Manager* manager);

  // Whether the screen `type_name` is on top (and, with `settled`, has come to rest).
  bool IsScreenShown(const char* type_name, bool settled = false) const;

  static constexpr int kWaitForScreenFrames = 600;  // after which the sortie counts as over
  int mFramesInRanking = 0;
  int mFramesAfterResult = 0;
  bool mQuitWhenOver = true;

  uint32_t mSeed = 0;
  bool mOver = false;
  bool mSawGame = false;
  bool mSawResult = false;
  long long mFrames = 0;
  std::string mOverBy;  // how the mission left InGame: "clear", "destroyed" or "timeover"
  // The manager's figures, last seen.
  int mMission = 0;
  int mLevel = 0;
  std::string mState = "none";
  int mScore = 0;
  int mDefeats = 0;
  float mTimeLeft = 0;
  int mTargetsLeft = 0;
  int mTube = -1;
  // The ship, last seen.
  int mShip = -1;
  size_t mTraceSamples = 0;
  std::string mTraceText;
  float mHp = 0;
  bool mHasPosition = false;
  Engine::Vector3 mPosition;
  // Flight record: lowest height above the ground, widest excursion from the course's centre
  // line, whether the pose stayed finite, and the framing of the ship.
  float mMinClearance = 1e9f;
  float mMaxAbsX = 0;
  bool mAllFinite = true;
  long long mChased = 0;
  long long mOffFrame = 0;
  // Every chosen ally, last seen: its entry in the manager's list and what its ghost did.
  struct AllyLine {
    std::string id;
    std::string name;
    int kills = 0;
    std::string end;
    int shots = 0;
    int lockons = 0;
    bool waited = false;
    bool hurried = false;
  };
  std::vector<AllyLine> mAllies;
};

}  // namespace Game
