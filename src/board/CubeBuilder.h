#pragma once
// The board: the grid of cubes on the holder sprite, and the rules of a move (the click,
// the falls, the recycling of removed cubes and the check for a group left to play).
#include <vector>

#include "board/Cube.h"
#include "framework/Event.h"
#include "framework/EventDispatcher.h"
#include "framework/Timer.h"

class CubeBuilder : public fw::EventDispatcher {
 public:
  static fw::Ptr<CubeBuilder> _instance;
  // Gap between neighbouring cubes, in both directions.
  static int _distance;
  // The grid, indexed by cube id (row * 10 + column). Cubes are recycled, never removed.
  static std::vector<fw::Ptr<Cube>> cubes;
  // Rows of the board, fixed by the builder's constructor from the recorded stage size.
  static int ROWS;
  // Game-over timers started by dead moves that have not fired yet.
  static std::vector<fw::Ptr<fw::Timer>> _gameOverTimers;

  static fw::Ptr<CubeBuilder> instance();
  CubeBuilder();

  // The board holder: every cube is its child; "count_points" and "game_over" go to it.
  fw::Ptr<fw::Sprite> sprite;

  virtual void positionCubesHolder(const fw::Ptr<fw::Sprite>& holder);
  // A new game: every cube recoloured and visible; ids, places and falls stay.
  virtual void play();
  virtual void createCubes(const fw::Ptr<fw::Sprite>& holder);
  virtual void createCube(int id);
  // Gives a cube the grid place `id`: ids, cell position, array slot, visible.
  virtual void prepareCube(const fw::Ptr<Cube>& cube, int id);
  virtual void setCubeId(const fw::Ptr<Cube>& cube, int id);
  virtual void addCubeToArray(const fw::Ptr<Cube>& cube, int id);
  virtual void positionCube(const fw::Ptr<Cube>& cube, int id);

  virtual void createListener(const fw::Ptr<Cube>& cube);
  // Leaves the cube's whole group in CubeStrategy::sameGroupCubeArray, the cube first.
  virtual void prepareSameGroupCube(const fw::Ptr<Cube>& cube);
  virtual void click(fw::Event& e);
  virtual void moveCubes();
  // True when a group of three or more is left; otherwise starts the game-over timer.
  virtual bool checkGame();

  // Stops every game-over timer that has not fired yet.
  static void stopGameOverTimers();

  // Back to the state at program start (no builder, no cubes, no pending timers).
  static void initStatics();

 private:
  void gameOverTimerComplete(fw::Event& e);
};
