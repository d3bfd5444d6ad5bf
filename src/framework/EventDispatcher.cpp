#include "EventDispatcher.h"

#include <algorithm>

namespace fw {

void EventDispatcher::addEventListener(const std::string& type, Listener listener, bool useCapture,
                                       int priority, bool useWeakReference) {
  (void)useCapture;
  (void)useWeakReference;
  // Higher priority runs first; equal priorities keep the order of registration.
  auto pos = std::find_if(listeners_.begin(), listeners_.end(),
                          [&](const Entry& e) { return e.priority < priority; });
  listeners_.insert(pos, Entry{type, priority, std::move(listener)});
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::dispatchEvent(Event& event) {
  event.target = this;
  invokeListeners(event);
  return true;
}

void EventDispatcher::invokeListeners(Event& event) {
  event.currentTarget = this;
  // A listener may add listeners (or start a dispatch) while we run: work on a snapshot,
  // and keep this object alive until the last listener returns.
  std::vector<Listener> snapshot;
  for (const Entry& e : listeners_)
    if (e.type == event.type) snapshot.push_back(e.listener);
  if (snapshot.empty()) return;
  auto self = weak_from_this().lock();
  for (Listener& l : snapshot) {
    event.currentTarget = this;
    l(event);
  }
}

}  // namespace fw
