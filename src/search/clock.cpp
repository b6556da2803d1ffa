// Placeholder until the clock lands.
#include "search/clock.h"

ClockState clocks;

TimeRecord rtime() { return TimeRecord{}; }
int centis_between(const TimeRecord&, const TimeRecord&) { return 0; }
