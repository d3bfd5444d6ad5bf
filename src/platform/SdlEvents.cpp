/*
 * Translates one SDL event into stage calls at window coordinates (mouse moves, left-button
 * presses, leave, resize, exposure) and reports through the returned outcome whether the caller
 * should quit or empty its texture caches.
 */
#include "SdlEvents.h"

#include "framework/Stage.h"

namespace platform {

// The stage is not scaled and sits in the window's top-left corner, so window
// coordinates are stage coordinates.
EventOutcome deliverEvent(fw::Stage& stage, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return EventOutcome::Quit;
    case SDL_MOUSEMOTION:
      stage.mouseMove(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Only the left button reaches the stage; other buttons end as Handled.
      if (event.button.button == SDL_BUTTON_LEFT) stage.mouseDown(event.button.x, event.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) stage.mouseUp(event.button.x, event.button.y);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return EventOutcome::Quit;
        case SDL_WINDOWEVENT_LEAVE:
          stage.mouseLeave();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          stage.resize(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          fw::Stage::markDirty();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    // Both reset kinds mark the stage dirty and return TexturesLost so the caller drops its cached
    // textures.
    case SDL_RENDER_DEVICE_RESET:
      fw::Stage::markDirty();
      return EventOutcome::TexturesLost;
    default:
      break;
  }
  return EventOutcome::Handled;
}

}  // namespace platform
