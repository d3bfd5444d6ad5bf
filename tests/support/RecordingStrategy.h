#pragma once
// The group finder in use, recording the cube of every search of the board.
#include <memory>
#include <vector>

#include "board/CubeStrategy.h"

class RecordingStrategy : public CubeStrategy {
 public:
  // Makes a recording finder the one the board uses (until the statics are reset).
  static std::shared_ptr<RecordingStrategy> install() {
    auto finder = std::make_shared<RecordingStrategy>();
    CubeStrategy::_instance = finder;
    return finder;
  }

  std::vector<fw::Ptr<Cube>>& getSameGroupNeighbours(fw::Ptr<Cube> cube) override {
    searched.push_back(cube->cubeId);
    return CubeStrategy::getSameGroupNeighbours(std::move(cube));
  }

  std::vector<int> searched;  // cube ids, in the order of the searches
};
