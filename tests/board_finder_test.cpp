// The group finder on the standard 600 by 800 board (10 columns, 14 rows).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board_world.h"

namespace {

using namespace boardtest;

class BoardFinder : public ::testing::Test {
 protected:
  // The world member is built before this body runs, so the board exists when every cube gets a
  // colour of its own.
  BoardFinder() { paintUnique(); }

  // A search as the board starts one: the array holds the searched cube alone.
  static std::vector<int> search(int id) {
    // The array starts with the searched cube alone, so that cube counts as already found and
    // leads the result; an array left over from an earlier search would change the result.
    CubeStrategy::sameGroupCubeArray = {cube(id)};
    auto& result = CubeStrategy::getInstance()->getSameGroupNeighbours(cube(id));
    EXPECT_EQ(&result, &CubeStrategy::sameGroupCubeArray) << "the search answers the static itself";
    // The ids are copied out at once, because the next search refills the same static array.
    return ids(CubeStrategy::sameGroupCubeArray);
  }

  BoardWorld world;
};

// Each cell tries its left, right, top and bottom neighbours in that order and goes deep into the
// first match before trying the next. Example, cells {0, 1, 11} from 11: 10 and 12 differ, top 1
// matches; from 1, left 0 matches; so the group is {11, 1, 0}.
TEST_F(BoardFinder, WalksLeftRightTopBottomDepthFirst) {
  struct Case {
    const char* what;
    std::vector<int> cells;  // painted in one colour; every other cube differs
    int from;
    std::vector<int> group;
  };
  const Case cases[] = {
      {"top, then left from there", {0, 1, 11}, 11, {11, 1, 0}},
      {"row of three from the middle", {3, 4, 5}, 4, {4, 3, 5}},
      {"row of three from the left", {3, 4, 5}, 3, {3, 4, 5}},
      {"row of three from the right", {3, 4, 5}, 5, {5, 4, 3}},
      {"alone", {}, 77, {77}},
      {"a pair", {77, 78}, 78, {78, 77}},
      {"end of a row and start of the next", {9, 10}, 9, {9}},
      {"start of a row and end of the one above", {9, 10}, 10, {10}},
      {"down the last column", {9, 19}, 9, {9, 19}},
      {"up the last column", {9, 19}, 19, {19, 9}},
      // 10 is reached through 1 and 11 before the walk comes back to try it from 0.
      {"square: a cell reached by an earlier branch is skipped", {0, 1, 10, 11}, 0, {0, 1, 11, 10}},
      {"plus: left, right, top, bottom", {45, 54, 55, 56, 65}, 55, {55, 54, 56, 45, 65}},
      {"bottom-left corner", {120, 130, 131}, 130, {130, 131, 120}},
      {"bottom-right corner", {129, 138, 139}, 139, {139, 138, 129}},
      {"ring around another colour",
       {44, 45, 46, 54, 56, 64, 65, 66},
       44,
       {44, 45, 46, 56, 66, 65, 64, 54}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case repaints the board first, so no earlier case's marker cells join its group.
    paintUnique();
    for (int id : c.cells) cube(id)->groupId = kMarker;
    // The cases with 9 and 10 show that the last column and the first column of the next row are
    // not neighbours, although their ids are consecutive.
    EXPECT_EQ(search(c.from), c.group);
  }
}

TEST_F(BoardFinder, CubeInsideARingIsAloneAndTheRingLeavesItOut) {
  paint({44, 45, 46, 54, 56, 64, 65, 66}, kMarker);
  EXPECT_EQ(search(55), std::vector<int>{55});
  // Different starts reach the same eight cells in different orders, so only the first id and the
  // set are compared.
  for (int from : {44, 56, 65}) {
    std::vector<int> ring = search(from);
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.front(), from);
    EXPECT_EQ(std::set<int>(ring.begin(), ring.end()),
              (std::set<int>{44, 45, 46, 54, 56, 64, 65, 66}));
  }
}

TEST_F(BoardFinder, OneColourBoardIsOneGroupOfEveryCube) {
  for (const auto& c : CubeBuilder::cubes) c->groupId = kMarker;
  for (int from : {0, 9, 77, 130, 139}) {
    std::vector<int> group = search(from);
    // 140 cubes are 10 columns by 14 rows.
    ASSERT_EQ(group.size(), 140u);
    EXPECT_EQ(group.front(), from);
    EXPECT_EQ(std::set<int>(group.begin(), group.end()).size(), 140u) << "each cube once";
  }
}

TEST_F(BoardFinder, NeighboursStopAtTheEdgesOfTheGrid) {
  struct Case {
    int id;
    std::vector<int> around;  // left, top, right, bottom; -1 for none
  };
  const Case cases[] = {
      {0, {-1, -1, 1, 10}},   {9, {8, -1, -1, 19}},      {10, {-1, 0, 11, 20}},
      {19, {18, 9, -1, 29}},  {130, {-1, 120, 131, -1}}, {139, {138, 129, -1, -1}},
      {55, {54, 45, 56, 65}},
  };
  auto finder = CubeStrategy::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Every call returns the same member array, and ids reads it before the next call refills it.
    auto& around = finder->getNeighbours(cube(c.id));
    EXPECT_EQ(&around, &finder->cubeArray);
    EXPECT_EQ(ids(around), c.around);
    // -1 marks a missing neighbour at the edge of the grid.
    EXPECT_EQ(ids({finder->getLeftNeighbour(cube(c.id)), finder->getTopNeighbour(cube(c.id)),
                   finder->getRightNeighbour(cube(c.id)), finder->getBottomNeighbour(cube(c.id))}),
              c.around);
  }
}

TEST_F(BoardFinder, NullFindsNothing) {
  auto finder = CubeStrategy::getInstance();
  EXPECT_EQ(ids(finder->getNeighbours(nullptr)), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_FALSE(finder->isInArray(nullptr));
  CubeStrategy::sameGroupCubeArray = {cube(5)};
  // A null cube adds nothing and leaves the array as it was seeded.
  EXPECT_EQ(ids(finder->getSameGroupNeighbours(nullptr)), std::vector<int>{5});
}

TEST_F(BoardFinder, MembershipGoesByCubeId) {
  auto finder = CubeStrategy::getInstance();
  CubeStrategy::sameGroupCubeArray = {cube(5)};
  EXPECT_TRUE(finder->isInArray(cube(5)));
  EXPECT_FALSE(finder->isInArray(cube(6)));
  // Another cube object carrying the same id counts as a member.
  auto stranger = std::make_shared<Cube>();
  stranger->cubeId = 5;
  // isInArray compares cube ids, not object addresses, so a separate cube object with id 5 is
  // found.
  EXPECT_TRUE(finder->isInArray(stranger));
}

}  // namespace
