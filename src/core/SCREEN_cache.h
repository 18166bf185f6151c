// What the scene renderer precomputes in init_scene to draw fast: the spiral angle and ring distance of
// every pixel and the row and column terms of every scene, in static storage.
#pragma once

#include <cstddef>

namespace glimmora {

// Bytes of static storage held by the precomputed data.
std::size_t scene_cache_bytes();
// True once init_scene has filled it for the current geometry (scenepixel then reads it for every
// pixel on the screen).
bool scene_cache_ready();

}  // namespace glimmora
