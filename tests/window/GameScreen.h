// What the game looks like in its window, in stage (= window) pixels, and how to read its
// board from a screenshot: shared by the window test and the process benchmark.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "XClient.h"

namespace gamescreen {

using xclient::Image;
using xclient::Point;
using xclient::Rect;
using xclient::hex;

inline constexpr int kWidth = 600;
inline constexpr int kHeight = 800;
inline constexpr int kCols = 10;
inline constexpr int kRows = 14;
inline constexpr int kCube = 46;
inline constexpr int kBoardX = 70;
inline constexpr int kBoardY = 78;

inline constexpr Rect kBoardArea{kBoardX, kBoardY, kBoardX + kCols * kCube, kBoardY + kRows * kCube};
inline constexpr Rect kScoreArea{470, 0, 600, 35};
inline constexpr Rect kWholeStage{0, 0, kWidth, kHeight};
inline constexpr Point kStartButton{300, 395};
inline constexpr Point kMenuButton{575, 775};
inline constexpr Point kNewGameItem{300, 336};
inline constexpr Point kCloseItem{300, 451};    // also the game-over overlay's button
inline constexpr Point kProbe{300, 100};        // any content pixel that must not move on a resize

inline Point cubeCentre(int col, int row) { return {kBoardX + kCube * col + kCube / 2, kBoardY + kCube * row + kCube / 2}; }

// The five cube colours. Cubes are drawn slightly translucent under a faint overlay, so a
// centre pixel is near one of them, not equal.
inline constexpr std::array<std::uint32_t, 5> kCubeColours{0xFF0000, 0x00FF00, 0x0000FF, 0xF0F0F0, 0x0F0F0F};
inline constexpr const char* kCubeColourNames[5] = {"red", "green", "blue", "grey", "black"};
// Largest per-channel distance still taken as that colour.
inline constexpr int kColourTolerance = 40;

inline int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// Index of the nearest cube colour, or -1 when the pixel is far from all of them.
inline int classify(std::uint32_t rgb) {
  int best = -1;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 5; ++i) {
    int d = 0;
    for (int s : {16, 8, 0}) d = std::max(d, std::abs(channel(rgb, s) - channel(kCubeColours[i], s)));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return bestDistance <= kColourTolerance ? best : -1;
}

using Board = std::array<std::array<int, kRows>, kCols>;  // [col][row], row 0 at the top


inline std::optional<Board> readBoard(const Image& img, std::string* why) {
  if (!img.covers(kBoardArea)) {
    *why = "no picture of the board";
    return std::nullopt;
  }
  Board b{};
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      Point p = cubeCentre(c, r);
      b[c][r] = classify(img.at(p.x, p.y));
      if (b[c][r] < 0) {
        *why = "cube (" + std::to_string(c) + "," + std::to_string(r) + ") centre " + hex(img.at(p.x, p.y)) +
               " is none of the five cube colours";
        return std::nullopt;
      }
    }
  return b;
}

// The cells of the same-coloured group (left/right/up/down) around (col,row).
inline std::vector<Point> groupAt(const Board& b, int col, int row) {
  std::vector<Point> cells;
  std::array<std::array<bool, kRows>, kCols> seen{};
  std::vector<Point> todo{{col, row}};
  seen[col][row] = true;
  while (!todo.empty()) {
    Point p = todo.back();
    todo.pop_back();
    cells.push_back(p);
    const Point around[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
    for (Point q : around) {
      if (q.x < 0 || q.x >= kCols || q.y < 0 || q.y >= kRows || seen[q.x][q.y]) continue;
      if (b[q.x][q.y] != b[col][row]) continue;
      seen[q.x][q.y] = true;
      todo.push_back(q);
    }
  }
  return cells;
}

// Some group of three or more, as board cells; empty when the board has none.
inline std::vector<Point> findGroup(const Board& b) {
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      std::vector<Point> g = groupAt(b, c, r);
      if (g.size() >= 3) return g;
    }
  return {};
}

// After the group `removed` went, each column keeps its other cubes in order at the bottom,
// with as many new cubes above them as it lost. Returns an empty string when `after` is such
// a board, else what is wrong.
inline std::string checkFall(const Board& before, const Board& after, const std::vector<Point>& removed) {
  for (int c = 0; c < kCols; ++c) {
    std::vector<int> kept;
    for (int r = 0; r < kRows; ++r) {
      bool gone = std::any_of(removed.begin(), removed.end(), [&](Point p) { return p.x == c && p.y == r; });
      if (!gone) kept.push_back(before[c][r]);
    }
    const int fresh = kRows - static_cast<int>(kept.size());
    for (int r = fresh; r < kRows; ++r)
      if (after[c][r] != kept[r - fresh])
        return "column " + std::to_string(c) + " row " + std::to_string(r) + " is " + kCubeColourNames[after[c][r]] +
               ", expected " + kCubeColourNames[kept[r - fresh]] + " (the cube that should have fallen there)";
  }
  return "";
}

}  // namespace gamescreen
