#pragma once
// The process entry's guard as a function of its own, so that a test can run the whole
// game inside it with a host of its own and see where an error ends up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Lib.h"

namespace platform {

// How the player is told about an error: a modal notice with a caption and a text.
using Notice = std::function<void(const std::string& caption, const std::string& text)>;

// SDL's simple message box with one OK button and no owner window. Where there is no
// display it cannot be shown; the line on standard error is then what the player gets.
void showMessageBox(const std::string& caption, const std::string& text);

// Tells the player about an error that ended the game: "Error: <text>" on standard
// error, then the notice captioned "Error" with the text.
void reportError(const std::string& text, const Notice& notice = showMessageBox);

// The whole run: seeds the random source, then, inside one guard, gives every class's
// statics their initial values and runs the game on the host that `makeHost` makes,
// until its window closes. The pictures in `readAhead` are decoded on worker threads from
// the start, while the host opens its window (ReadAhead.h). An error that escapes from
// any of it, before the window opens or later (a listener, a timer, a tween), goes to
// `report` and gives exit code 1; a normal end gives 0.
int runGame(const std::function<std::unique_ptr<fw::Host>()>& makeHost,
            const std::function<void(const std::string&)>& report,
            const std::vector<std::string>& readAhead = {});

}  // namespace platform
