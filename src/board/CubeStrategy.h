#pragma once
// The group finder: the same-colour group of a cube, found by a depth-first walk over
// its left, right, top and bottom neighbours on the grid.
#include <vector>

#include "board/Cube.h"

class CubeStrategy {
 public:
  virtual ~CubeStrategy() = default;

  static fw::Ptr<CubeStrategy> _instance;
  // The group of the last search: the searched cube first, each cube once. Empty until
  // the first search. Whoever starts a search first sets it to the searched cube alone;
  // the search only appends.
  static std::vector<fw::Ptr<Cube>> sameGroupCubeArray;

  static fw::Ptr<CubeStrategy> getInstance();

  // The last result of getNeighbours: left, top, right, bottom (null where missing).
  std::vector<fw::Ptr<Cube>> cubeArray;

  virtual std::vector<fw::Ptr<Cube>>& getNeighbours(const fw::Ptr<Cube>& cube);
  // Appends the rest of the cube's group to sameGroupCubeArray and returns that array.
  virtual std::vector<fw::Ptr<Cube>>& getSameGroupNeighbours(fw::Ptr<Cube> cube);
  // Appends the cube and walks on from it.
  virtual void getCube(fw::Ptr<Cube> cube);
  // Membership in sameGroupCubeArray, by cubeId; false for null.
  virtual bool isInArray(const fw::Ptr<Cube>& cube);
  virtual fw::Ptr<Cube> getTopNeighbour(const fw::Ptr<Cube>& cube);
  virtual fw::Ptr<Cube> getBottomNeighbour(const fw::Ptr<Cube>& cube);
  virtual fw::Ptr<Cube> getLeftNeighbour(const fw::Ptr<Cube>& cube);
  virtual fw::Ptr<Cube> getRightNeighbour(const fw::Ptr<Cube>& cube);

  // Back to the state at program start.
  static void initStatics();
};
