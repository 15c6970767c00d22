#ifndef _TIME_H
#define _TIME_H
#include <stddef.h>
typedef long time_t;
typedef long clock_t;
#define CLOCKS_PER_SEC 1000000L
/* A broken-down time. There is no time zone on this machine: local time is
   UTC, tm_gmtoff is 0 and tm_zone "GMT". */
struct tm {
    int tm_sec;    /* 0 to 60 */
    int tm_min;    /* 0 to 59 */
    int tm_hour;   /* 0 to 23 */
    int tm_mday;   /* 1 to 31 */
    int tm_mon;    /* 0 to 11 */
    int tm_year;   /* since 1900 */
    int tm_wday;   /* 0 to 6, from Sunday */
    int tm_yday;   /* 0 to 365 */
    int tm_isdst;  /* always 0 */
    long tm_gmtoff;
    const char *tm_zone;
};
/* Processor time: the guest clock's time since the machine started, in
   microseconds. */
clock_t clock(void);
/* Seconds since 1970 from the host's clock under sqrun. The deliverables
   have no wall clock: there it is the guest clock's seconds since the
   machine started. */
time_t time(time_t *t);
double difftime(time_t end, time_t start);
/* gmtime and localtime (the same: UTC) share one static struct tm; NULL
   with errno EOVERFLOW when the year does not fit a 32-bit int. */
struct tm *gmtime(const time_t *t);
struct tm *localtime(const time_t *t);
struct tm *gmtime_r(const time_t *t, struct tm *result);
struct tm *localtime_r(const time_t *t, struct tm *result);
/* The time of a broken-down time read as UTC; its fields are brought into
   their ranges and tm_wday and tm_yday set. */
time_t mktime(struct tm *tm);
/* The C locale's conversions, with the E and O modifiers accepted: 0 when
   the result and its terminating zero do not fit in size bytes. %Z is
   tm_zone, or "GMT" without one; %z is "+0000". */
size_t strftime(char *s, size_t size, const char *format, const struct tm *tm);
/* "Sun Jan  1 00:00:00 1970\n", in a static buffer that ctime shares. */
char *asctime(const struct tm *tm);
char *ctime(const time_t *t);
char *asctime_r(const struct tm *tm, char *buffer);
char *ctime_r(const time_t *t, char *buffer);
#endif
