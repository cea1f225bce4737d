#pragma once
// Both sides of a ratio run on the same CPU. On a shared machine the CPUs can differ in speed
// by half or more, so a reference that lands on another CPU than ours would skew the ratio.
// The Python references, started from here, inherit the choice.

#include <sched.h>

inline void stayOnOneCpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}
