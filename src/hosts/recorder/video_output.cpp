#include "hosts/recorder/video_output.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/recorder/timeline.h"
#include "system/atomic_file.h"

namespace glimmora::hosts::recorder {
namespace {

class VideoOutput final : public Output {
 public:
  VideoOutput(const std::string& path, bool force, VideoFormat format, const Geometry& geometry, int fps,
              std::function<bool()> interrupted)
      : path_(path),
        file_(path, force),
        // ffmpeg writes into our temporary through a descriptor of its own: an unnamed one goes with
        // both processes, and ffmpeg opens it again by name to move the index to the front.
        ffmpeg_("ffmpeg",
                ffmpeg_arguments(format, geometry.width, geometry.height, fps,
                                 "file:" + file_.name_for_child(kOutputDescriptor)),
                file_.descriptor(), kOutputDescriptor),
        converter_(geometry),
        frame_(converter_.frame_size()),
        interrupted_(std::move(interrupted)),
        timeline_(fps, [this](const Picture& picture, bool repeat) { write(picture, repeat); }) {}

  void change(Ticks start, const Picture& picture) override { timeline_.change(start, picture); }

  void complete(Ticks end, const Picture& /*last*/) override {
    timeline_.finish(end);
    const std::string why = ffmpeg_.finish();
    if (!why.empty())
      throw system::Failure(system::kExitIo, "ffmpeg could not make " + path_ + ": " + named(why));
  }
  void commit() override { file_.commit(); }

  std::string summary() const override { return std::to_string(timeline_.frames()) + " frames"; }

 private:
  void write(const Picture& picture, bool repeat) {
    if (!repeat) {
      converter_.convert(picture.pixels->indexes.data(), picture.pixels->serial != serial_, picture.dac,
                         frame_.data());
      serial_ = picture.pixels->serial;
    }
    if (!ffmpeg_.write(frame_.data(), frame_.size(), interrupted_)) {
      if (interrupted_ && interrupted_()) throw system::Failure(system::kExitIo, "interrupted");
      const std::string why = ffmpeg_.finish();
      throw system::Failure(system::kExitIo, "ffmpeg stopped while making " + path_ +
                                                 (why.empty() ? std::string() : ": " + named(why)));
    }
  }

  // ffmpeg's words, with the name it was given for the file replaced by the file's own.
  std::string named(std::string why) const {
    for (const std::string& alias :
         {"file:" + file_.name_for_child(kOutputDescriptor), file_.name_for_child(kOutputDescriptor)}) {
      for (auto at = why.find(alias); at != std::string::npos; at = why.find(alias, at + path_.size())) {
        why.replace(at, alias.size(), path_);
      }
    }
    return why;
  }

  static constexpr int kOutputDescriptor = 3;

  std::string path_;
  system::AtomicFile file_;
  FfmpegProcess ffmpeg_;  // after the file: stopped before the file is taken away
  YuvConverter converter_;
  std::vector<std::uint8_t> frame_;
  std::uint64_t serial_ = 0;
  std::function<bool()> interrupted_;
  VideoTimeline<Picture> timeline_;
};

}  // namespace

std::unique_ptr<Output> open_video(const std::string& path, bool force, VideoFormat format,
                                   const Geometry& geometry, int fps, std::function<bool()> interrupted) {
  return std::make_unique<VideoOutput>(path, force, format, geometry, fps, std::move(interrupted));
}

}  // namespace glimmora::hosts::recorder
