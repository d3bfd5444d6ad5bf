/*
 * Draws the rounded rectangle once at alpha 0.1 and raises it to 0.2 while the pointer is over or
 * pressing on the button, through three adapted mouse listeners.
 */
#include "Button.h"

#include "ui/MouseListener.h"

Button::Button() {
  // The fill is opaque; the translucency is the button's own alpha.
  graphics().beginFill(0xFFFFFF, 1);
  setAlpha(0.1);
  graphics().drawRoundRect(0, 0, 600, 95, 10, 10);
  graphics().endFill();

  addEventListener(fw::MouseEvent::MOUSE_OVER, ui::mouseListener([this](fw::MouseEvent& e) { over(e); }));
  addEventListener(fw::MouseEvent::MOUSE_OUT, ui::mouseListener([this](fw::MouseEvent& e) { out(e); }));
  // Pressing reuses over; only MOUSE_OUT brings the alpha back to 0.1.
  addEventListener(fw::MouseEvent::MOUSE_DOWN, ui::mouseListener([this](fw::MouseEvent& e) { over(e); }));
}

void Button::over(fw::MouseEvent&) { setAlpha(0.2); }

void Button::out(fw::MouseEvent&) { setAlpha(0.1); }
