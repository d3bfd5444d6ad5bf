#pragma once
// Fonts and sounds as the asset table names them. The game plays no sound and draws no
// text, so these only remember where their file is.
#include <string>

namespace fw {

class URLRequest {
 public:
  explicit URLRequest(std::string url) : url(std::move(url)) {}
  std::string url;
};

class Font {
 public:
  explicit Font(std::string path) : path(std::move(path)) {}
  std::string path;
};

class SoundLoaderContext;

class Sound {
 public:
  Sound(const URLRequest* stream, SoundLoaderContext* context, bool forcePlayAsMusic)
      : url(stream ? stream->url : std::string()), music(forcePlayAsMusic) {
    (void)context;
  }
  std::string url;
  bool music;
};

}  // namespace fw
