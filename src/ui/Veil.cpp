/*
 * Shared by the corner menu and the game-over overlay: makeVeil and makePanel size their sprites
 * from the stage size recorded at start-up, and fadeIn and fadeOut tween veil and panel together
 * over 0.2 s. The veil's visibility changes only in fadeIn and in the completion handler that
 * fadeOut attaches, and the menus read that visibility as open or closed.
 */
#include "Veil.h"

#include "app/Assets.h"
#include "app/Main.h"
#include "tween/Actuate.h"
#include "utils/Resizer.h"

namespace ui {

fw::Ptr<fw::Sprite> makeVeil() {
  auto veil = std::make_shared<fw::Sprite>();
  veil->graphics().beginFill(0xFFFFFF, 0.7);
  veil->graphics().drawRect(0, 0, Main::stageWidth + 100, Main::stageHeight + 100);
  veil->graphics().endFill();
  return veil;
}

fw::Ptr<fw::Sprite> makePanel(const std::string& pictureId, double& naturalWidth,
                              double& naturalHeight) {
  auto panel = std::make_shared<fw::Sprite>();
  panel->addChild(std::make_shared<fw::Bitmap>(Assets::getBitmapData(pictureId),
                                               fw::PixelSnapping::ALWAYS, true));
  // Read before the resize, after which width() and height() report the scaled size.
  naturalWidth = panel->width();
  naturalHeight = panel->height();
  Resizer::resize(panel, Main::stageWidth, Main::stageHeight, "zoom");
  panel->setX((Main::stageWidth - panel->width()) * 0.5);
  panel->setY((Main::stageHeight - panel->height()) * 0.5);
  return panel;
}

void fadeIn(const fw::Ptr<fw::Sprite>& veil, const fw::Ptr<fw::Sprite>& panel) {
  veil->setVisible(true);
  tween::Actuate::stop(veil.get());
  tween::Actuate::tween(veil, 0.2, {{tween::Property::Alpha, 1}}, true)
      .ease(tween::Cubic::easeInOut);
  // The panel is not stopped: the new fade replaces its running one.
  tween::Actuate::tween(panel, 0.2, {{tween::Property::Alpha, 1}}, true)
      .ease(tween::Cubic::easeInOut);
}

void fadeOut(const fw::Ptr<fw::Sprite>& veil, const fw::Ptr<fw::Sprite>& panel) {
  tween::Actuate::stop(veil.get());
  fw::Sprite* v = veil.get();  // the veil lives as long as its owner, who holds it
  tween::Actuate::tween(veil, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut)
      .onComplete([v] { v->setVisible(false); });
  tween::Actuate::tween(panel, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut);
}

}  // namespace ui
