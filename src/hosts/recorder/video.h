// Video through the ffmpeg program: frames converted here to the encoder's 4:2:0 YUV at the output
// size and written, raw, to ffmpeg's standard input.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/recorder/scaler.h"
#include "platform/frame.h"

namespace glimmora::hosts::recorder {

enum class VideoFormat { Mp4, WebM, Matroska };

// The arguments that follow "ffmpeg": raw 4:2:0 frames of width x height at `fps` on standard input,
// the encoded video written to `output` in the format's container. H.264 (MP4, Matroska) or VP9
// (WebM), with settings that keep well ahead of real time on two cores.
std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          const std::string& output);

// The bytes of one frame of 4:2:0 YUV (BT.709, limited range): Y, then Cb and Cr at half size.
std::size_t yuv420_frame_size(int width, int height);

// Turns pictures of palette indexes and their DAC colours into scaled YUV frames. The scaling of the
// pixels is kept from one call to the next, so a change of palette alone costs little.
class YuvConverter {
 public:
  // Width and height must be even.
  explicit YuvConverter(const Geometry& geometry);

  std::size_t frame_size() const { return frame_size_; }
  // Writes the frame of `pixels` (320x200 indexes) under `dac` into `out` (frame_size() bytes).
  // `pixels_changed` false means the same pixels as in the last call.
  void convert(const std::uint8_t* pixels, bool pixels_changed, const std::array<platform::Rgb6, 256>& dac,
               std::uint8_t* out);

 private:
  Scaler scaler_;
  int width_;
  int height_;
  std::size_t frame_size_;
  bool have_pixels_ = false;
  // Per source row: the index of each output column (256 for the bars).
  std::vector<std::uint16_t> row_indexes_;
  std::vector<std::uint8_t> luma_rows_;      // per source row: Y of each output column
  std::vector<std::uint32_t> chroma_pairs_;  // per source row: Cb and Cr of column pairs, summed
};

// A running ffmpeg with a pipe to its standard input.
class FfmpegProcess {
 public:
  // Starts `program` (looked up in PATH) with `arguments`; its messages go to a temporary file, and
  // `output` (when not -1) is its descriptor `child_output`. Throws system::Failure when it cannot be
  // started, saying how to install it when it is missing.
  FfmpegProcess(const std::string& program, const std::vector<std::string>& arguments, int output = -1,
                int child_output = 3);
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  // Writes all of `data` to its input (SIGPIPE must be ignored or blocked by the caller). False when
  // it stopped reading (it has exited) or when `interrupted` says to give up: that is looked at while
  // waiting for ffmpeg to take the bytes, so a stop is seen even when ffmpeg never reads again.
  bool write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& interrupted);
  // Ends its input and waits for it. Empty when it succeeded, else what went wrong in its words.
  // When `interrupted` says so (by default: once a signal asked the run to stop) it is killed
  // instead of waited for.
  std::string finish(const std::function<bool()>& interrupted = {});
  // Stops it at once (after a failure elsewhere) and waits for it.
  void kill();

 private:
  static constexpr long kWaitStepMs = 20;  // how often waits look at `interrupted`

  std::string wait_and_explain(const std::function<bool()>& interrupted);

  pid_t pid_ = -1;
  int input_ = -1;
  int messages_ = -1;
};

}  // namespace glimmora::hosts::recorder
