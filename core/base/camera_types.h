#pragma once
// The camera types a configuration names: which back-end the program builds
// for a camera, and how the sampler takes its frames. Stored as numbers in
// the user's settings, so they never change.

namespace ORV {

// Any value other than these is The Imaging Source.
inline constexpr int kCameraTypeImagingSource = 0;
inline constexpr int kCameraTypeLumenera = 1;
inline constexpr int kCameraTypeXimea = 2;

// Lumenera and XIMEA cameras deliver frames at their own fast pace, several
// to a sampling tick; The Imaging Source delivers one a tick.
inline constexpr bool DeliversAtItsOwnPace(int type) { return type == kCameraTypeLumenera || type == kCameraTypeXimea; }

}  // namespace ORV
