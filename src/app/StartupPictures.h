#pragma once
// What the platform may read ahead while the window opens.
#include <string>
#include <vector>

// The asset ids of the pictures the game builds its first frame from, in the order it
// asks the asset table for them. Each id is also the picture's file, as the asset table
// names it.
std::vector<std::string> startupPictures();
