#pragma once
// The processors the calling thread may run on. Any thread.
namespace ORV::OS {

// How many processors the calling thread's affinity lets it run on (what
// `taskset` or a container's CPU set leaves it), at least 1. Threads it starts
// inherit the same set. Falls back to the processors online when the set
// cannot be read.
int UsableProcessors();

}  // namespace ORV::OS
