/* <time.h>'s calendar on fixed times (leap days, negative times, ISO
   weeks at the turn of a year, the last year that fits), mktime bringing
   fields into range, strftime's every conversion and its buffer limit;
   the C locale of <locale.h>; <fenv.h>'s one rounding direction;
   <iso646.h> and <stdnoreturn.h>. */
#include <errno.h>
#include <fenv.h>
#include <iso646.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdnoreturn.h>
#include <string.h>
#include <time.h>

/* Prints t through gmtime: strftime's count and text, the raw fields with asctime, then mktime of
   a copy and ctime, which treat time as local. */
static void show(time_t t) {
    struct tm *tm = gmtime(&t);
    char text[256];
    /* The count excludes the terminator and is 0 if the text does not fit 256 bytes; %n and %t put
       a newline and a tab mid-line. */
    size_t n = strftime(text, sizeof text,
                        "%a %A %b %B %h|%c|%C %d %e %D %F|%g %G %V|%H %I %k %l %p %P|%j %m %M %S %s|%n%t|%r %R %T|"
                        "%u %U %w %W|%x %X|%y %Y|%z %Z %%|%Ec %Od %EY",
                        tm);
    printf("%ld: %zu %s\n", (long)t, n, text);
    printf("  %d %d %d %d %d %d %d %d %d | %s", tm->tm_sec, tm->tm_min, tm->tm_hour, tm->tm_mday, tm->tm_mon,
           tm->tm_year, tm->tm_wday, tm->tm_yday, tm->tm_isdst, asctime(tm));
    /* mktime writes its normalised fields back, so it gets a copy and tm stays as gmtime left it. */
    struct tm copy = *tm;
    time_t back = mktime(&copy);
    printf("  %ld %s", (long)back, ctime(&t));
}

static void normalize(int year, int mon, int mday, int hour, int min, int sec) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    /* mktime ignores these two on input and recomputes them, which the printed values show. */
    tm.tm_wday = 99;
    tm.tm_yday = -99;
    time_t t = mktime(&tm);
    char text[64];
    strftime(text, sizeof text, "%F %T %a %j", &tm);
    printf("%d-%d-%d %d:%d:%d -> %ld %s %d %d\n", year, mon, mday, hour, min, sec, (long)t, text, tm.tm_wday,
           tm.tm_yday);
}

static void calendar(void) {
    static const time_t times[] = {0,          86399,        -1,          -86401,        951782400,
                                   951868799,  1709251199,   1104537600,  1230768000,    1293753600,
                                   1356912000, 1609459199,   1609459200,  -2208988800,   -62135596800,
                                   253402300799, 4107542400, -12219292801, 1000000000};
    for (size_t k = 0; k < sizeof times / sizeof times[0]; k++) show(times[k]);
    /* The first and last times whose tm_year fits a 32-bit int, and the
       seconds beyond them. */
    time_t first = -67768040609740800, last = 67768036191676799;
    time_t beyond = 67768036191676800, far_back = -67768040609740801;
    struct tm *tm = gmtime(&first);
    printf("%d %d %d %d | ", tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_wday);
    tm = gmtime(&last);
    printf("%d %d %d %d %d\n", tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_wday, tm->tm_yday);
    /* Cleared so only the next call can set EOVERFLOW; beyond is last + 1 and far_back is first -
       1. */
    errno = 0;
    tm = gmtime(&beyond);
    printf("%d %d\n", tm == NULL, errno == EOVERFLOW);
    errno = 0;
    tm = localtime(&far_back);
    printf("%d %d\n", tm == NULL, errno == EOVERFLOW);
    struct tm kept;
    time_t t = 1234567890;
    gmtime_r(&t, &kept);
    /* kept, filled by gmtime_r, must be unaffected by this call. */
    gmtime(&last);
    printf("%d %d\n", kept.tm_year, localtime(&t)->tm_hour);
    /* February 29, 2001 does not exist and rolls over to March 1. */
    normalize(2001, 1, 29, 0, 0, 0);
    normalize(2000, 14, -3, 30, -70, 3700);
    /* Month -1 of 2024 is December 2023; one second before its first is 2023-11-30 23:59:59. */
    normalize(2024, -1, 1, 0, 0, -1);
    normalize(1970, 0, 1, 0, 0, -86400 * 365);
    /* 2024 has 366 days, so January 366 is December 31. */
    normalize(2024, 0, 366, 0, 0, 0);
    /* 1212 months are 101 years, giving January 1, 2100. */
    normalize(1999, 12 * 101, 1, 0, 0, 0);
    /* difftime gives t1 - t0 as a double: 1000.0 and -86400.0. */
    printf("%.1f %.1f\n", difftime(1000000000, 999999000), difftime(0, 86400));
}

static void limits(void) {
    time_t t = 951782400;
    struct tm *tm = gmtime(&t);
    char text[11];
    memset(text, '#', sizeof text);
    /* The '#' fill exposes unwritten bytes; a count of 10 means the text and its terminator used
       all eleven. */
    size_t fits = strftime(text, sizeof text, "%F", tm);
    printf("%zu %s ", fits, text);
    printf("%zu ", strftime(text, 10, "%F", tm));
    printf("%zu ", strftime(text, sizeof text, "", tm));
    printf("%zu [%s]\n", strftime(text, sizeof text, "%Q%", tm), text);
    /* Years far from now, on the first day of each (a Sunday, as given). */
    static const int years[] = {5, 99, 100, 1050, -5, -150, 10000, 123456};
    for (int k = 0; k < 8; k++) {
        struct tm first;
        memset(&first, 0, sizeof first);
        /* Only tm_year is set, possibly negative (-5 gives -1905); strftime takes tm_yday 0 and
           tm_wday 0 as given. */
        first.tm_year = years[k] - 1900;
        char year[64];
        strftime(year, sizeof year, "%C %y %Y %G %g %V %F", &first);
        printf("[%s] ", year);
    }
    printf("\n");
}

static void locale(void) {
    printf("%s %s %s %s\n", setlocale(LC_ALL, NULL), setlocale(LC_ALL, "C"), setlocale(LC_NUMERIC, "POSIX"),
           setlocale(LC_TIME, NULL));
    /* A refused name returns NULL and leaves the locale as it was, which the LC_CTYPE query then
       shows. */
    printf("%d %s\n", setlocale(LC_ALL, "xx_YY.nowhere") == NULL, setlocale(LC_CTYPE, NULL));
    struct lconv *c = localeconv();
    printf("[%s] [%s] [%s] [%s] [%s] [%s] %d %d %d %d\n", c->decimal_point, c->thousands_sep, c->grouping,
           c->currency_symbol, c->mon_decimal_point, c->negative_sign, c->frac_digits == CHAR_MAX,
           c->int_frac_digits == CHAR_MAX, c->p_cs_precedes == CHAR_MAX, c->n_sign_posn == CHAR_MAX);
    printf("%d %d %d\n", LC_ALL != LC_CTYPE, LC_NUMERIC != LC_TIME, LC_COLLATE != LC_MONETARY);
}

static void environment(void) {
    printf("%d %d %d ", fegetround() == FE_TONEAREST, fesetround(FE_TONEAREST), fegetround() == FE_TONEAREST);
    printf("%d %d ", feclearexcept(FE_ALL_EXCEPT), fetestexcept(FE_ALL_EXCEPT));
    fenv_t saved;
    printf("%d %d %d\n", fegetenv(&saved), fesetenv(&saved), fegetround() == FE_TONEAREST);
}

/* exit never returns, so main needs no return after finish(4), whose 4 becomes the exit status. */
static noreturn void finish(int status) { exit(status); }

int main(void) {
#ifndef __sqcc__
    setenv("TZ", "UTC0", 1);  /* the host's build in UTC, as the guest always is */
#endif
    calendar();
    limits();
    locale();
    environment();
    int a = 6, b = 0;
    /* 6 && !0 is 1, 6 & 3 is 2, 6 ^ 5 is 3 and ~0 is -1. */
    printf("%d %d %d %d\n", a and not b, a bitand 3, a xor 5, compl b);
    b or_eq 9;
    /* b |= 9 made b 9, so a &= 9 gives 6 & 9 = 0, and a != b is 1. */
    a and_eq b;
    printf("%d %d %d\n", a, b, a not_eq b);
    finish(4);
}
