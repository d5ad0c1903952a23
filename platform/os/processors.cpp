/*
 * Counts the processors the calling thread may run on, preferring its affinity set to the online
 * count.
 */
#include "platform/os/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace ORV::OS {

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace ORV::OS
