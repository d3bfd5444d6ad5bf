#include "CubeStrategy.h"

#include <memory>

#include "board/CubeBuilder.h"

fw::Ptr<CubeStrategy> CubeStrategy::_instance;
std::vector<fw::Ptr<Cube>> CubeStrategy::sameGroupCubeArray;

namespace {
// The cube at grid place `index`; null for an index outside the grid array.
fw::Ptr<Cube> cubeAt(int index) {
  const auto& cubes = CubeBuilder::cubes;
  if (index < 0 || static_cast<std::size_t>(index) >= cubes.size()) return nullptr;
  return cubes[static_cast<std::size_t>(index)];
}
}  // namespace

fw::Ptr<CubeStrategy> CubeStrategy::getInstance() {
  if (!_instance) _instance = std::make_shared<CubeStrategy>();
  return _instance;
}

std::vector<fw::Ptr<Cube>>& CubeStrategy::getNeighbours(const fw::Ptr<Cube>& cube) {
  cubeArray = {getLeftNeighbour(cube), getTopNeighbour(cube), getRightNeighbour(cube),
               getBottomNeighbour(cube)};
  return cubeArray;
}

// The cube is taken by value: it may be an element of sameGroupCubeArray, which grows
// during the walk.
std::vector<fw::Ptr<Cube>>& CubeStrategy::getSameGroupNeighbours(fw::Ptr<Cube> cube) {
  if (!cube) return sameGroupCubeArray;
  // All four first: the walk below appends to the group but never changes the grid.
  fw::Ptr<Cube> left = getLeftNeighbour(cube);
  fw::Ptr<Cube> right = getRightNeighbour(cube);
  fw::Ptr<Cube> top = getTopNeighbour(cube);
  fw::Ptr<Cube> bottom = getBottomNeighbour(cube);
  // Depth first: each match is followed at once, so membership must be asked again at
  // each candidate's turn; an earlier branch may have reached it meanwhile.
  for (const fw::Ptr<Cube>* candidate : {&left, &right, &top, &bottom}) {
    const fw::Ptr<Cube>& next = *candidate;
    if (next && next->groupId == cube->groupId && !isInArray(next)) getCube(next);
  }
  return sameGroupCubeArray;
}

void CubeStrategy::getCube(fw::Ptr<Cube> cube) {
  sameGroupCubeArray.push_back(cube);
  getSameGroupNeighbours(std::move(cube));
}

bool CubeStrategy::isInArray(const fw::Ptr<Cube>& cube) {
  if (!cube) return false;
  for (const auto& member : sameGroupCubeArray)
    if (member && member->cubeId == cube->cubeId) return true;
  return false;
}

fw::Ptr<Cube> CubeStrategy::getTopNeighbour(const fw::Ptr<Cube>& cube) {
  if (!cube) return nullptr;
  int index = cube->cubeId - 10;
  if (index < 0) return nullptr;
  return cubeAt(index);
}

fw::Ptr<Cube> CubeStrategy::getBottomNeighbour(const fw::Ptr<Cube>& cube) {
  if (!cube) return nullptr;
  int index = cube->cubeId + 10;
  if (index >= CubeBuilder::ROWS * 10) return nullptr;
  return cubeAt(index);
}

// The column tests keep rows apart: the last cube of a row and the first of the next
// differ by one in id but are not neighbours.
fw::Ptr<Cube> CubeStrategy::getLeftNeighbour(const fw::Ptr<Cube>& cube) {
  if (!cube || cube->cubeId % 10 == 0) return nullptr;
  return cubeAt(cube->cubeId - 1);
}

fw::Ptr<Cube> CubeStrategy::getRightNeighbour(const fw::Ptr<Cube>& cube) {
  if (!cube || cube->cubeId % 10 == 9) return nullptr;
  return cubeAt(cube->cubeId + 1);
}

void CubeStrategy::initStatics() {
  _instance.reset();
  sameGroupCubeArray.clear();
}
