#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace App::UI {
class ButtonBase;
}
namespace Game {
class Autopilot;
class SortieSummary;
}  // namespace Game

namespace App {

// Plays the game from the title through the screens a player uses, with the player's input:
// taps on the buttons (the pointer path a finger or mouse takes), the back key where a screen
// is left by it, and the built-in pilot's virtual gamepad in the sortie. It takes the highest
// open level, levels up the chosen ship while a level-up is free, fills the ally slots in
// ranking order within the cost limit and flies; it presses no locked ad button, so it waits
// for a lock to run out as a player who watches no ads would. Each sortie ends in one JSON
// line (the sortie summary plus the screens visited since the last line); after `sorties`
// lines the run quits.
//
// Ad button locks run on a clock of the pilot's own: game seconds from where the last run's
// left off (saved under kClockKey), never the wall clock, so a run on a fixed frame time
// repeats the same waits. The locks it leaves lie in the wall clock's past, so a player on the
// same save finds the buttons free (and a player's locks last the pilot at most one interval).
class CampaignPilot : public Engine::Behaviour {
 public:
  static constexpr const char* kClockKey = "AutopilotClock";
  static constexpr int kSettleFrames = 12;      // frames a screen is left alone after a change
  static constexpr int kDebriefingFrames = 90;  // the debriefing's figures count up meanwhile
  // How far game time may lead the physics clock when a sortie starts (seconds). A quarter of
  // the 0.02 s step: 1/60 s frames meet it every few frames however the frame time's rounding
  // drifts against the step (a narrower slack found no frame for 18 minutes of game time).
  static constexpr float kPhysicsPhaseSlack = 0.005f;

  CampaignPilot(int sorties, uint32_t seed);
  ~CampaignPilot() override;

  // The run loop calls it after every frame (the sortie summary samples the drawn frame).
  void AfterFrame();
  int SortiesFlown() const { return mFlown; }
  const std::vector<std::string>& Lines() const { return mLines; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Act(const std::string& screen);
  void ActOnTitle();
  void ActOnMissionSelect();
  void ActOnPlayerSelect();
  void ActOnBriefing();
  void ActOnSortie();
  void ActOnDebriefing();
  void ActOnDialog();
  void EndSortie();
  void PrintLine();
  // A tap at the button's centre: pointer down now, up next frame. False when the button is
  // not shown, not interactable or off screen.
  bool Tap(UI::ButtonBase* button);
  void PressBack();
  int32_t Clock() const;
  void SaveClock();

  int mSorties = 1;
  uint32_t mSeed = 0;
  uint32_t mSortieSeed = 0;
  int mFlown = 0;
  int mSettle = kSettleFrames;
  int mDebriefingWait = 0;
  std::string mLastScreen;
  std::vector<std::string> mScreens;  // since the last line
  std::vector<std::string> mLines;
  bool mPointerDown = false;
  bool mBackDown = false;
  Engine::Vector2 mPointer;
  int32_t mClockBase = 0;
  int mClockSaveWait = 0;
  Engine::Ref<::Game::Autopilot> mAutopilot;
  Engine::Ref<::Game::SortieSummary> mSummary;
  bool mSortieOver = false;  // the summary is complete; the line waits for the next menu
  int mFinalScore = 0;
};

}  // namespace App
