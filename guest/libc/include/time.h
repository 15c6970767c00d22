#ifndef _TIME_H
#define _TIME_H
#include <stddef.h>
typedef long time_t;
typedef long clock_t;
#define CLOCKS_PER_SEC 1000000L
/* Processor time: the guest clock's time since the machine started, in
   microseconds. */
clock_t clock(void);
/* Seconds since 1970 from the host's clock under sqrun. The deliverables
   have no wall clock: there it is the guest clock's seconds since the
   machine started. */
time_t time(time_t *t);
double difftime(time_t end, time_t start);
#endif
