/*
 * Creates a new one-repeat timer per call, attaches the callback to its completion, starts it and
 * returns it.
 */
#include "Delay.h"

#include "framework/Event.h"

fw::Ptr<fw::Timer> Delay::start(fw::Listener callback, std::optional<int> delay) {
  int ms = delay.value_or(100);
  auto timer = std::make_shared<fw::Timer>(static_cast<double>(ms), 1);
  timer->addEventListener(fw::TimerEvent::TIMER_COMPLETE, std::move(callback));
  timer->start();
  return timer;
}
