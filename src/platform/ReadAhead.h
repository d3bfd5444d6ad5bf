#pragma once
// Decodes pictures on worker threads before the game asks for them, so that start-up
// reads its pictures while SDL opens the window, and hands each over when
// fw::BitmapData::load asks for its file. The game itself stays on one thread: the
// workers only decode, and they are joined before this object is gone.
//
// The loader's rules hold as without it: each file is read at most once per read-ahead
// (a second load of the same file decodes it again, as it would have), and the line for
// a missing or broken file is written by the loader, when the game asks for that file,
// so lines come in the order the game asks. A picture the game never asks for is
// dropped with this object, without a word.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/BitmapData.h"

namespace platform {

class ReadAhead {
 public:
  // Starts a worker thread that runs `work`; throws (std::system_error) when the system
  // refuses the thread, as std::thread does.
  using StartWorker = std::function<std::thread(std::function<void()> work)>;
  static std::thread startThread(std::function<void()> work) { return std::thread(std::move(work)); }

  // Starts decoding `paths` in this order with `decode` on workers that `start` makes,
  // then installs itself as the framework's decoder in front of `decode`: files it holds
  // are taken from it, others are decoded by `decode` on the caller's thread. Reading
  // ahead is only a speed-up: a worker that cannot start is done without, and with none
  // at all nothing is installed, so every picture is decoded by the decoder already in
  // place, on the game's thread, when it is asked for.
  ReadAhead(std::vector<std::string> paths, fw::BitmapData::Decoder decode, const StartWorker& start = startThread);
  // Stops after the pictures being decoded, joins the workers and, where it installed
  // itself, installs `decode` alone.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

 private:
  struct Entry {
    std::string path;
    bool busy = false;   // the worker is decoding it
    bool done = false;   // the worker has decoded it
    bool taken = false;  // the game has asked for it
    bool ok = false;
    int width = 0, height = 0;
    fw::BitmapData::Pixels pixels;
    std::string reason;
  };

  void work();
  // Lets the workers end after the pictures they are decoding, and joins them.
  void stop();
  bool load(const std::string& path, int& width, int& height, fw::BitmapData::Pixels& pixels,
            std::string& reason);

  fw::BitmapData::Decoder decode_;
  std::vector<Entry> entries_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  bool stopping_ = false;
  bool installed_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform
