/*
 * Keeps nothing while the recording runs: the picture handed to complete() is scaled and written
 * to an AtomicFile, which commit() then puts in place.
 */
#include "hosts/recorder/png_output.h"

#include "hosts/recorder/output_pictures.h"
#include "system/atomic_file.h"

namespace glimmora::hosts::recorder {
namespace {

class PngOutput final : public Output {
 public:
  PngOutput(const std::string& path, bool force, const Geometry& geometry)
      : file_(path, force), scaler_(index_scaler(geometry)) {}

  // Changes can be dropped, since complete() is given the last picture anyway.
  void change(Ticks /*start*/, const Picture& /*picture*/) override {}

  void complete(Ticks /*end*/, const Picture& last) override {
    // Width and height are those after scaling, to match the scaled pixels.
    write_png(file_, file_.path(), scaled(scaler_, *last.pixels), scaler_.width(), scaler_.height(),
              last.dac);
  }
  void commit() override { file_.commit(); }

  std::string summary() const override { return "the last picture"; }

 private:
  system::AtomicFile file_;
  picture::IndexScaler scaler_;
};

}  // namespace

std::unique_ptr<Output> open_png(const std::string& path, bool force, const Geometry& geometry) {
  return std::make_unique<PngOutput>(path, force, geometry);
}

}  // namespace glimmora::hosts::recorder
