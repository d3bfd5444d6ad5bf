#pragma once
// Test patterns on the real board: a test chooses cube colours to build the groups it
// needs. The cubes are drawn as the board draws them, so pictures stay true.
#include <cstddef>
#include <cstdint>

#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "utils/RandomNumber.h"

namespace pattern {

inline fw::Ptr<Cube> cubeAt(int row, int column) {
  return CubeBuilder::cubes.at(static_cast<std::size_t>(row * 10 + column));
}

// Gives a cube a colour group of the test's choosing.
inline void paint(const fw::Ptr<Cube>& cube, int colour) {
  cube->groupId = colour;
  cube->graphics().clear();
  cube->graphics().beginFill(static_cast<std::uint32_t>(colour), 0.9);
  cube->graphics().drawRoundRect(0, 0, cube->w, cube->w, cube->rc, cube->rc);
  cube->graphics().endFill();
}

// A board on which no two neighbours share a colour, also after any columns have sunk
// by one row: colour index (row + 2 * column) mod 5.
inline void paintWithoutGroups() {
  for (int r = 0; r < CubeBuilder::ROWS; ++r)
    for (int c = 0; c < 10; ++c)
      paint(cubeAt(r, c), Cube::COLORS[static_cast<std::size_t>((r + 2 * c) % 5)]);
}

// Seeds the random source so that the next three colours drawn all differ: three
// recycled cubes then form no group.
inline void seedForThreeDifferentColours() {
  for (std::uint32_t seed = 1;; ++seed) {
    RandomSource::seed(seed);
    int a = RandomNumber::getRoundedNumber(0, 4), b = RandomNumber::getRoundedNumber(0, 4),
        c = RandomNumber::getRoundedNumber(0, 4);
    if (a != b && b != c && a != c) {
      RandomSource::seed(seed);
      return;
    }
  }
}

}  // namespace pattern
