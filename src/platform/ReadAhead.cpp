#include "ReadAhead.h"

#include <algorithm>
#include <exception>

namespace platform {

ReadAhead::ReadAhead(std::vector<std::string> paths, fw::BitmapData::Decoder decode, const StartWorker& start)
    : decode_(std::move(decode)) {
  entries_.reserve(paths.size());
  for (std::string& p : paths) {
    if (std::any_of(entries_.begin(), entries_.end(), [&p](const Entry& e) { return e.path == p; })) continue;
    entries_.emplace_back();
    entries_.back().path = std::move(p);
  }
  // Two workers where the machine has cores to spare beside the game's thread (which
  // meanwhile opens the window): the large pictures decode two at a time.
  const std::size_t workers = std::min<std::size_t>(entries_.size(), std::thread::hardware_concurrency() > 2 ? 2 : 1);
  try {
    workers_.reserve(workers);
    while (workers_.size() < workers) workers_.push_back(start([this] { work(); }));
  } catch (const std::exception&) {
    // Refused (a process limit): the workers that started do all the reading ahead.
  }
  if (workers_.empty()) return;
  try {
    fw::BitmapData::setDecoder([this](const std::string& path, int& w, int& h,
                                      fw::BitmapData::Pixels& pixels, std::string& reason) {
      return load(path, w, h, pixels, reason);
    });
    installed_ = true;
  } catch (const std::exception&) {
    stop();  // out of memory for the hand-over: the game decodes its pictures itself
  }
}

ReadAhead::~ReadAhead() {
  stop();
  if (installed_) fw::BitmapData::setDecoder(decode_);
}

void ReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::thread& w : workers_)
    if (w.joinable()) w.join();
}

void ReadAhead::work() {
  for (;;) {
    Entry* next = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // The first one nobody has begun; one asked for before its turn is the game's
      // thread's to decode.
      for (Entry& e : entries_)
        if (!e.busy && !e.done && !e.taken) {
          next = &e;
          break;
        }
      if (!next) return;
      next->busy = true;
    }
    Entry& e = *next;
    int w = 0, h = 0;
    fw::BitmapData::Pixels pixels;
    std::string reason;
    bool ok = false;
    try {
      ok = decode_(e.path, w, h, pixels, reason);
    } catch (const std::exception& error) {
      reason = error.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    e.ok = ok;
    e.width = w;
    e.height = h;
    e.pixels = std::move(pixels);
    e.reason = std::move(reason);
    e.busy = false;
    e.done = true;
    decoded_.notify_all();
  }
}

bool ReadAhead::load(const std::string& path, int& width, int& height,
                     fw::BitmapData::Pixels& pixels, std::string& reason) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Entry& e : entries_) {
    if (e.path != path || e.taken) continue;
    e.taken = true;
    if (!e.done && !e.busy) break;  // not begun: decoded here, without waiting
    decoded_.wait(lock, [&e] { return e.done; });
    width = e.width;
    height = e.height;
    pixels = std::move(e.pixels);
    reason = std::move(e.reason);
    return e.ok;
  }
  lock.unlock();
  return decode_(path, width, height, pixels, reason);
}

}  // namespace platform
