/* The clocks of <time.h>: the guest clock, and the host's wall clock
   through the console where there is one. */
#include <machine.h>
#include <time.h>

long __sq_host(long kind, long *block);

clock_t clock(void) {
    unsigned long now = clock_now();
    unsigned long seconds = now >> 32, fraction = now & 0xFFFFFFFF;
    return (clock_t)(seconds * CLOCKS_PER_SEC + ((fraction * CLOCKS_PER_SEC) >> 32));
}

time_t time(time_t *t) {
    time_t now = __sq_host(console_kind_time, 0);
    if (now < 0) now = (time_t)(clock_now() >> 32);  /* no console */
    if (t) *t = now;
    return now;
}

double difftime(time_t end, time_t start) { return (double)(end - start); }
