#pragma once
// Turns SDL events into stage input. The window host and the headless host both feed
// their events through here, so tests exercise the same translation the game window uses.
#include <SDL.h>

namespace fw {
class Stage;
}

namespace platform {

enum class EventOutcome {
  Handled,       // delivered to the stage, or of no interest
  Quit,          // the player closed the window
  TexturesLost,  // the SDL renderer dropped its textures: the caches must be emptied
};

EventOutcome deliverEvent(fw::Stage& stage, const SDL_Event& event);

}  // namespace platform
