#pragma once
// Listener registry. A direct dispatchEvent reaches only this object's own listeners,
// synchronously and in the order they were added; travelling up the display list is
// done by the mouse input path alone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Event.h"

namespace fw {

template <class T>
using Ptr = std::shared_ptr<T>;

using Listener = std::function<void(Event&)>;

class EventDispatcher : public std::enable_shared_from_this<EventDispatcher> {
 public:
  // `target` exists for API parity; this object is always its own target.
  explicit EventDispatcher(EventDispatcher* target = nullptr) { (void)target; }
  virtual ~EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  void addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                        int priority = 0, bool useWeakReference = false);
  bool hasEventListener(const std::string& type) const;

  // Sets target and currentTarget to this object and runs its listeners.
  bool dispatchEvent(Event& event);
  bool dispatchEvent(Event&& event) { return dispatchEvent(event); }

  // Runs this object's listeners for `event` with currentTarget = this, leaving target alone.
  void invokeListeners(Event& event);

 private:
  struct Entry {
    std::string type;
    int priority;
    Listener listener;
  };
  std::vector<Entry> listeners_;
};

}  // namespace fw
