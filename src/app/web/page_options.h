// The page's address parameters as the command line of a run. Each parameter is one word of that
// command line: the program's switches `P` and `C` (also `p`, `c`) as the words P500 and C30, and the
// run options as --seed=7, --keys=..., --frames=N, --scale-mode=... (`scale` on the page), and
// gentle=1 as --gentle (gentle=0 as an empty word, which the program ignores). So the run
// is the one of the same command line anywhere else, and its exit status counts the program's name
// and one word per parameter (difference D42). The one parameter of the page itself, `renderer` (2d or
// webgl), is no word of the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace glimmora::app::web {

// How the page draws the picture: on a 2D canvas (the default, which costs the page less) or with WebGL.
enum class Renderer { Canvas2d, WebGl };

class PageOptions {
 public:
  // Takes one parameter. Returns an empty string, or what is wrong with it (the parameter is left
  // out). Throws nothing.
  std::string add(std::string_view name, std::string_view value);
  // The options of the run, from every parameter taken. Returns an empty string, or what is wrong
  // when the words do not go together.
  std::string options(app::Options& options) const;

  const std::vector<std::string>& words() const { return words_; }
  // gentle=1 or gentle=0, if given.
  std::optional<bool> gentle() const { return gentle_; }
  Renderer renderer() const { return renderer_; }

 private:
  std::vector<std::string> words_{"glimmora"};
  std::optional<bool> gentle_;
  Renderer renderer_ = Renderer::Canvas2d;
};

}  // namespace glimmora::app::web
