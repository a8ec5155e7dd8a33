/* The moment of a benchmark program's first paint, for launch_timer: when
   the environment names a log (GLIMMERBOX_PAINT_LOG) and the moment the
   launcher started the program (GLIMMERBOX_LAUNCH_NS, CLOCK_MONOTONIC in
   nanoseconds), the first call appends the milliseconds since then as one
   line to the log; later calls, and calls without both, do nothing. */
#ifndef GLIMMERBOX_BENCH_PAINT_CLOCK_H
#define GLIMMERBOX_BENCH_PAINT_CLOCK_H

void note_first_paint(void);

#endif
