/*
 * Turns timed picture changes into an animated GIF. A change goes straight to the GIF timeline or,
 * at a fixed rate, through a sampler first; the timeline hands each picture and its delay to
 * write(), which compresses the pixels if needed and appends a frame. complete() follows the last
 * change, and commit() comes after it.
 */
#include "hosts/recorder/gif_output.h"

#include <cstdint>

#include "hosts/recorder/gif.h"
#include "hosts/recorder/output_pictures.h"
#include "hosts/recorder/timeline.h"
#include "system/atomic_file.h"

namespace glimmora::hosts::recorder {
namespace {

class GifOutput final : public Output {
 public:
  // With `fps`, the picture is taken every 1/fps s (as a video's frames are), and a frame starts
  // only where that picture differs; without, every change starts one.
  GifOutput(const std::string& path, bool force, const Geometry& geometry, std::optional<int> fps)
      : file_(path, force),
        scaler_(index_scaler(geometry)),
        writer_((give_big_buffer(file_.file()), file_.file()), geometry.width, geometry.height, path),
        timeline_([this](Picture&& picture, int delay) { write(picture, delay); }) {
    if (fps) {
      sampler_.emplace(*fps, [this, rate = *fps](const Picture& picture, bool repeat) {
        // A repeat starts no frame but is still counted below, so the next differing picture gets
        // its true time: at 10 fps, sampled_ 7 stands for 0.7 s.
        if (!repeat) timeline_.change(video_frame_time(sampled_, rate), picture);
        ++sampled_;
      });
    }
  }

  void change(Ticks start, const Picture& picture) override {
    if (sampler_) {
      sampler_->change(start, picture);
    } else {
      timeline_.change(start, picture);
    }
  }

  void complete(Ticks end, const Picture& /*last*/) override {
    // The sampler may still give frames to the timeline, and the timeline to the writer, so the
    // trailer comes last.
    if (sampler_) sampler_->finish(end);
    timeline_.finish(end);
    writer_.finish();
  }
  void commit() override { file_.commit(); }

  std::string summary() const override {
    // 1205 hundredths read as "12.05 s"; without the added zero they would read as 12.5.
    return std::to_string(writer_.frames()) + " frames, " + std::to_string(writer_.total_delay_cs() / 100) +
           "." + std::string(writer_.total_delay_cs() % 100 < 10 ? "0" : "") +
           std::to_string(writer_.total_delay_cs() % 100) + " s";
  }

 private:
  void write(const Picture& picture, int delay) {
    Pixels& pixels = *picture.pixels;
    if (pixels.gif_image_data.empty()) {
      pixels.gif_image_data = gif_image_data(scaled(scaler_, pixels), scaler_.width(), scaler_.height());
    }
    writer_.frame(pixels.gif_image_data, picture.dac, delay);
  }

  // Declared before writer_, whose constructor already writes the header to this file.
  system::AtomicFile file_;
  picture::IndexScaler scaler_;
  GifWriter writer_;
  GifTimeline<Picture> timeline_;
  std::optional<VideoTimeline<Picture>> sampler_;
  std::int64_t sampled_ = 0;  // frames the sampler has given
};

}  // namespace

std::unique_ptr<Output> open_gif(const std::string& path, bool force, const Geometry& geometry,
                                 std::optional<int> fps) {
  return std::make_unique<GifOutput>(path, force, geometry, fps);
}

}  // namespace glimmora::hosts::recorder
