#pragma once
// What the corner menu and the game-over overlay share: a translucent white veil over the
// recorded stage, a centred panel picture inside it, and the 0.2 s fades that open and
// close them.
#include <string>

#include "framework/DisplayObject.h"

namespace ui {

// A white rectangle at fill alpha 0.7 over the recorded stage and 100 px beyond it to the
// right and below; while visible it takes the clicks that land on it.
fw::Ptr<fw::Sprite> makeVeil();

// A sprite holding the picture `pictureId`, scaled by "zoom" to the recorded stage and
// centred on it. The picture's natural size comes back in `naturalWidth`/`naturalHeight`:
// the panel's buttons are placed in those unscaled pixels, so they scale with it.
fw::Ptr<fw::Sprite> makePanel(const std::string& pictureId, double& naturalWidth,
                              double& naturalHeight);

// Shows the veil and fades veil and panel to alpha 1. A closing fade still pending is
// stopped first; its handler hides the veil, and the fade in shows it again at once.
void fadeIn(const fw::Ptr<fw::Sprite>& veil, const fw::Ptr<fw::Sprite>& panel);

// Fades veil and panel to alpha 0, then hides the veil. Stopping a closing fade runs its
// handler, so closing while already closing makes the veil vanish at once.
void fadeOut(const fw::Ptr<fw::Sprite>& veil, const fw::Ptr<fw::Sprite>& panel);

}  // namespace ui
