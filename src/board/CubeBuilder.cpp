#include "CubeBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/Main.h"
#include "board/CubeStrategy.h"
#include "framework/Lib.h"
#include "framework/Stage.h"
#include "tween/Actuate.h"

fw::Ptr<CubeBuilder> CubeBuilder::_instance;
int CubeBuilder::_distance = 0;
std::vector<fw::Ptr<Cube>> CubeBuilder::cubes;
int CubeBuilder::ROWS = 15;
std::vector<fw::Ptr<fw::Timer>> CubeBuilder::_gameOverTimers;

namespace {
constexpr double kFallSeconds = 0.5;
// Recycled cubes enter from this far above the holder's top edge.
constexpr double kEntryY = -300;
constexpr double kGameOverDelayMs = 1500;

// The cube at grid place `index`; null outside the grid array.
fw::Ptr<Cube> cubeAt(int index) {
  const auto& cubes = CubeBuilder::cubes;
  if (index < 0 || static_cast<std::size_t>(index) >= cubes.size()) return nullptr;
  return cubes[static_cast<std::size_t>(index)];
}

// One fall from where the cube stands on screen to `goal`, replacing any fall under way.
void fall(const fw::Ptr<Cube>& cube, double goal) {
  tween::Actuate::stop(cube.get());
  tween::Actuate::tween(cube, kFallSeconds, {{tween::Property::Y, goal}}, true)
      .ease(tween::Cubic::easeInOut);
}
}  // namespace

fw::Ptr<CubeBuilder> CubeBuilder::instance() {
  if (!_instance) _instance = std::make_shared<CubeBuilder>();
  return _instance;
}

CubeBuilder::CubeBuilder() {
  // The same side each cube computes for itself; only the row count is kept.
  int side = static_cast<int>(std::floor(Main::stageWidth / 13.0 + 0.5));
  // A stage narrower than half a cube (nothing recorded yet) has no cube side to divide
  // by: no rows rather than an undefined count.
  if (side <= 0) {
    ROWS = 0;
    return;
  }
  ROWS = static_cast<int>(std::floor(Main::stageHeight / static_cast<double>(side))) - 3;
}

void CubeBuilder::positionCubesHolder(const fw::Ptr<fw::Sprite>& holder) {
  // Centred on the live stage, once; fractions are kept.
  fw::Stage* stage = fw::Lib::current()->stage();
  if (!stage || !holder) return;
  holder->setX((stage->stageWidth() - holder->width()) * 0.5);
  holder->setY((stage->stageHeight() - holder->height()) * 0.5);
}

void CubeBuilder::play() {
  // A timer left over from a dead move of the last game must not end this one.
  stopGameOverTimers();
  if (cubes.empty()) return;
  int count = ROWS * 10;
  for (int id = 0; id < count; ++id) {
    fw::Ptr<Cube> cube = cubeAt(id);
    if (!cube) continue;
    cube->repaint();
    cube->setVisible(true);
  }
}

void CubeBuilder::createCubes(const fw::Ptr<fw::Sprite>& holder) {
  sprite = holder;
  int count = ROWS * 10;
  for (int id = 0; id < count; ++id) createCube(id);
  positionCubesHolder(holder);
}

void CubeBuilder::createCube(int id) {
  auto cube = std::make_shared<Cube>();
  prepareCube(cube, id);
  // Children stay in the order of their first ids; moves never change it.
  if (sprite) sprite->addChild(cube);
  createListener(cube);
}

void CubeBuilder::prepareCube(const fw::Ptr<Cube>& cube, int id) {
  setCubeId(cube, id);
  positionCube(cube, id);
  addCubeToArray(cube, id);
  cube->setVisible(true);
}

void CubeBuilder::setCubeId(const fw::Ptr<Cube>& cube, int id) {
  cube->cubeId = id;
  cube->columnId = id % 10;
  cube->rowId = static_cast<int>(std::floor(id / 10.0));
}

void CubeBuilder::addCubeToArray(const fw::Ptr<Cube>& cube, int id) {
  if (id < 0) return;
  auto index = static_cast<std::size_t>(id);
  if (index >= cubes.size()) cubes.resize(index + 1);
  cubes[index] = cube;
}

void CubeBuilder::positionCube(const fw::Ptr<Cube>& cube, int id) {
  // The cube's displayed size, read at each call.
  cube->setX((cube->width() + _distance) * (id % 10));
  cube->setY((cube->height() + _distance) * std::floor(id / 10.0));
}

void CubeBuilder::createListener(const fw::Ptr<Cube>& cube) {
  cube->addEventListener(fw::MouseEvent::CLICK, [this](fw::Event& e) { click(e); });
}

void CubeBuilder::prepareSameGroupCube(const fw::Ptr<Cube>& cube) {
  // A new array each time: a reader that kept the last group keeps its contents.
  CubeStrategy::sameGroupCubeArray = {cube};
  CubeStrategy::getInstance()->getSameGroupNeighbours(cube);
}

void CubeBuilder::click(fw::Event& e) {
  // The listener sits on the cube, so a click on its picture also names the cube here.
  auto* target = dynamic_cast<Cube*>(e.currentTarget);
  if (!target) return;
  auto cube = std::static_pointer_cast<Cube>(target->shared_from_this());
  prepareSameGroupCube(cube);
  if (CubeStrategy::sameGroupCubeArray.size() < 3) return;
  // Listeners read the group from CubeStrategy::sameGroupCubeArray during this dispatch;
  // the end check replaces it before click returns.
  fw::Event countPoints("count_points", true);
  if (sprite) sprite->dispatchEvent(countPoints);
  moveCubes();
}

void CubeBuilder::moveCubes() {
  const std::vector<fw::Ptr<Cube>> group = CubeStrategy::sameGroupCubeArray;
  for (const fw::Ptr<Cube>& c : group) {
    // The cubes above c, nearest first, each one row down: every cube is read before
    // its slot is overwritten, so the grid stays a permutation of the same cubes.
    int r = c->rowId;
    for (int k = 0; k < r; ++k) {
      fw::Ptr<Cube> a = cubeAt(c->columnId + (r - k - 1) * 10);
      if (!a) continue;
      double oldY = a->y();
      prepareCube(a, a->cubeId + 10);
      double newY = a->y();
      // From where it stands on screen now, possibly mid-fall.
      a->setY(oldY);
      fall(a, newY);
    }
    // c comes back at the top of its column in a new colour.
    prepareCube(c, c->columnId);
    double newY = c->y();
    c->setY(kEntryY);
    fall(c, newY);
    c->repaint();
  }
  checkGame();
}

bool CubeBuilder::checkGame() {
  // Every group of two or more holds two side neighbours, one of which lies on this
  // checkerboard, so half the cells suffice.
  int rows = ROWS;
  for (int i = 0; i < rows; ++i) {
    for (int j = i % 2; j < 10; j += 2) {
      prepareSameGroupCube(cubeAt(i * 10 + j));
      if (CubeStrategy::sameGroupCubeArray.size() >= 3) return true;
    }
  }
  auto timer = std::make_shared<fw::Timer>(kGameOverDelayMs, 1);
  timer->addEventListener(fw::TimerEvent::TIMER_COMPLETE,
                          [this](fw::Event& e) { gameOverTimerComplete(e); });
  _gameOverTimers.push_back(timer);
  timer->start();
  return false;
}

void CubeBuilder::gameOverTimerComplete(fw::Event& e) {
  auto& pending = _gameOverTimers;
  pending.erase(
      std::remove_if(pending.begin(), pending.end(),
                     [&](const fw::Ptr<fw::Timer>& t) { return t.get() == e.currentTarget; }),
      pending.end());
  fw::Event gameOver("game_over", true);
  if (sprite) sprite->dispatchEvent(gameOver);
}

void CubeBuilder::stopGameOverTimers() {
  // Moved out first: stopping must not touch a list that is being cleared.
  auto pending = std::move(_gameOverTimers);
  _gameOverTimers.clear();
  for (auto& timer : pending) timer->stop();
}

void CubeBuilder::initStatics() {
  stopGameOverTimers();
  _instance.reset();
  _distance = 0;
  cubes.clear();
  ROWS = 15;
}
