#pragma once
// The standard streams of a process started with one of them closed (`2>&-`).

namespace platform {

// Opens /dev/null on each of the standard streams (0, 1 and 2) that is closed, so that
// no file or socket the process opens later (SDL's connections to the X server, the
// pictures) takes one of those numbers and gets the lines meant for the terminal. Where
// /dev/null cannot be opened, the root folder is opened instead: the number is taken and
// writes to it fail. Call it first thing in main(), before anything opens a file.
void openClosedStandardStreams();

}  // namespace platform
