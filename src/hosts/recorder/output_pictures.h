// What the recording's formats share: a picture's pixels at the output size, worked out once for all
// formats that take them, and a picture written as an indexed PNG file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/recorder/capture.h"
#include "hosts/recorder/geometry.h"
#include "platform/frame.h"
#include "system/atomic_file.h"

namespace glimmora::hosts::recorder {

// The pixels at the output size.
const std::uint8_t* scaled(const picture::IndexScaler& scaler, Pixels& pixels);

// A PNG under `name`; write errors name the file.
void write_png(system::AtomicFile& file, const std::string& name, const std::uint8_t* pixels, int width,
               int height, const std::array<platform::Rgb6, 256>& dac);

// A large buffer for a file written in big pieces.
void give_big_buffer(std::FILE* file);

}  // namespace glimmora::hosts::recorder
