#pragma once
// Starting SDL's video: the words the player gets when it cannot start, and the words the
// libraries print while SDL looks for a display, which are kept off the player's terminal.
#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Starts SDL's video subsystem, holding back what the display libraries print meanwhile
// (libwayland's "XDG_RUNTIME_DIR is invalid" while SDL only probes for a compositor): it
// is passed on when a display was opened and dropped when none was, since the error then
// says what was tried. Throws fw::Error naming the true cause when it fails.
void startVideo();

// The text of the error when SDL's video cannot start with `sdlError`: no display names
// the displays that were tried (DISPLAY, WAYLAND_DISPLAY, each value or "not set");
// anything else (memory, a thread) is named as SDL said it and not as a missing display.
// `environment` reads a variable (getenv for the game; a table in tests).
std::string videoStartError(const std::string& sdlError, const std::string& driverAsked,
                            const std::function<const char*(const char*)>& environment);

// SDL_LOGGING as SDL 2.28 and later read it ("render=info", "*=debug,app=warn", "info"),
// for the render category; nothing when it says nothing about that category. SDL 2.26
// does not read the variable itself, so the host applies this on older SDLs.
std::optional<SDL_LogPriority> renderLogPriority(const char* logging);

}  // namespace platform
