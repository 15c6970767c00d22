/* The clocks of <time.h>, the guest clock and the host's wall clock
   through the console where there is one, and the calendar: broken-down
   times, their text and strftime. There is no time zone: local time is
   UTC. */
#include <errno.h>
#include <machine.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

/* Supplies the <time.h> clocks and the calendar. clock reads the guest clock_now value, whose
   upper 32 bits are whole seconds and lower 32 bits a binary fraction; time asks the host through
   __sq_host and falls back to those whole seconds. days_from_date and gmtime_r convert between day
   counts since 1970-01-01 and dates, and mktime combines them to normalize a struct tm. asctime_r
   and strftime turn a struct tm into text, strftime through a bounded writer that keeps counting
   past the buffer's end. gmtime, localtime, asctime and ctime return static storage that later
   calls overwrite. */
long __sq_host(long kind, long *block);

clock_t clock(void) {
    unsigned long now = clock_now();
    unsigned long seconds = now >> 32, fraction = now & 0xFFFFFFFF;
    /* The fraction is scaled before the shift so its low bits are not lost: a now of 0x280000000
       is 2 seconds plus a fraction of 0x80000000, giving 2.5 * CLOCKS_PER_SEC ticks. */
    return (clock_t)(seconds * CLOCKS_PER_SEC + ((fraction * CLOCKS_PER_SEC) >> 32));
}

time_t time(time_t *t) {
    time_t now = __sq_host(console_kind_time, 0);
    if (now < 0) now = (time_t)(clock_now() >> 32);  /* no console */
    if (t) *t = now;
    return now;
}

double difftime(time_t end, time_t start) { return (double)(end - start); }

/* ---- The calendar (proleptic Gregorian). */

static long floor_div(long a, long b) { return a / b - (a % b < 0); }

/* This and floor_div round toward negative infinity and assume a positive divisor, which every
   call here passes: floor_div(-1, 86400) is -1 and floor_mod(-1, 86400) is 86399, so a second
   before 1970 lands on day -1 at 23:59:59. */
static long floor_mod(long a, long b) { return a - floor_div(a, b) * b; }

static int is_leap(long year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

/* Days from 1970-01-01 to the given date (month 1 to 12), counted in
   400-year eras of 146097 days, each year starting in March so that the
   leap day comes last. */
static long days_from_date(long year, long month, long day) {
    /* For 1970-01-01 the shifted year is 1969, era 4, year_of_era 369 and day_of_year 306, so
       day_of_era is 135080, and era * 146097 + 135080 equals 719468, giving 0. */
    if (month <= 2) year--;
    long era = floor_div(year, 400);
    long year_of_era = year - era * 400;
    /* (153 * m + 2) / 5 is the day count from March 1 to month m counted from March as 0: m = 1
       (April) gives 31, m = 10 (January) gives 306. */
    long day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    /* A day is added for every fourth year and taken back for every hundredth; the 400th never
       occurs because year_of_era stays below 400. */
    long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct tm *gmtime_r(const time_t *t, struct tm *tm) {
    long days = floor_div(*t, 86400), seconds = floor_mod(*t, 86400);
    long shifted = days + 719468;  /* days since 0000-03-01 */
    long era = floor_div(shifted, 146097);
    long day_of_era = shifted - era * 146097;
    /* Subtracting day_of_era / 1460, adding day_of_era / 36524 and subtracting day_of_era / 146096
       remove the leap days so that dividing by 365 gives the year in the era; for t = 0 this is
       134991 / 365 = 369. */
    long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    /* This inverts the month formula of days_from_date: day_of_year 306 gives 10, which maps to
       January, and the year then adds one because January and February belong to the next calendar
       year. */
    long month_from_march = (5 * day_of_year + 2) / 153;
    long month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    long year = year_of_era + era * 400 + (month <= 2);
    /* The check comes before any field is written, so on EOVERFLOW the caller's struct is left as
       it was. */
    if (year - 1900 > INT32_MAX || year - 1900 < INT32_MIN) {
        errno = EOVERFLOW;
        return NULL;
    }
    tm->tm_sec = (int)(seconds % 60);
    tm->tm_min = (int)(seconds / 60 % 60);
    tm->tm_hour = (int)(seconds / 3600);
    tm->tm_mday = (int)(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    tm->tm_mon = (int)(month - 1);
    tm->tm_year = (int)(year - 1900);
    tm->tm_wday = (int)floor_mod(days + 4, 7);  /* 1970-01-01 was a Thursday */
    /* tm_yday counts from the calendar January 1, not from the March-based day_of_year. */
    tm->tm_yday = (int)(days - days_from_date(year, 1, 1));
    tm->tm_isdst = 0;
    tm->tm_gmtoff = 0;
    tm->tm_zone = "GMT";
    return tm;
}

struct tm *localtime_r(const time_t *t, struct tm *tm) { return gmtime_r(t, tm); }

/* Shared by gmtime and localtime, so a call to either overwrites the struct returned by any
   earlier call of both. */
static struct tm shared_tm;

struct tm *gmtime(const time_t *t) { return gmtime_r(t, &shared_tm); }

struct tm *localtime(const time_t *t) { return gmtime_r(t, &shared_tm); }

/* Any field may be out of its range: months carry into years and the rest
   into seconds, which gmtime_r brings back into ranges. */
time_t mktime(struct tm *tm) {
    /* A tm_mon of 13 adds one year and gives February; a tm_mon of -1 takes one year away and
       gives December. */
    long year = (long)tm->tm_year + 1900 + floor_div(tm->tm_mon, 12);
    long month = floor_mod(tm->tm_mon, 12) + 1;
    /* tm_mday is added as an offset from the first of the month, so 0 means the last day of the
       month before; hours, minutes and seconds are added the same way without range checks. */
    time_t t = (days_from_date(year, month, 1) + tm->tm_mday - 1) * 86400 + (long)tm->tm_hour * 3600 +
               (long)tm->tm_min * 60 + tm->tm_sec;
    struct tm normal;
    /* Normalizing through gmtime_r also fills tm_wday and tm_yday, whose input values are ignored;
       on failure *tm is not changed. */
    if (!gmtime_r(&t, &normal)) return -1;
    *tm = normal;
    return t;
}

/* ---- Text. */

static const char *const day_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
static const char *const month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};

/* A field out of its range has the name "?". */
static const char *name(const char *const *names, int count, int k) { return k >= 0 && k < count ? names[k] : "?"; }

char *asctime_r(const struct tm *tm, char *buffer) {
    const char *day = name(day_names, 7, tm->tm_wday), *month = name(month_names, 12, tm->tm_mon);
    /* For time 0 the text is "Thu Jan  1 00:00:00 1970\n": %.3s keeps three letters and %3d puts
       blanks before a one-digit day. */
    sprintf(buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %ld\n", day[1] ? day : "???", month[1] ? month : "???",
            tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, (long)tm->tm_year + 1900);
    return buffer;
}

/* Shared by asctime and ctime, each call overwriting the text of the one before. */
static char shared_text[64];

char *asctime(const struct tm *tm) { return asctime_r(tm, shared_text); }

char *ctime_r(const time_t *t, char *buffer) {
    struct tm tm;
    return localtime_r(t, &tm) ? asctime_r(&tm, buffer) : NULL;
}

char *ctime(const time_t *t) { return ctime_r(t, shared_text); }

/* Where strftime writes: the bytes that fit, and the count of them all. */
struct text {
    char *s;
    /* length counts every byte the format produces, including those past size, so strftime can
       tell when the output did not fit. */
    size_t size, length;
};

static void add(struct text *out, const char *s) {
    /* Bytes at or past size are dropped but still counted; no terminator is written here. */
    for (; *s; s++, out->length++)
        if (out->length < out->size) out->s[out->length] = *s;
}

/* v in decimal, at least width digits wide, padded with pad. */
static void add_number(struct text *out, long v, int width, char pad) {
    char digits[24];
    int n = 0;
    /* Negating in unsigned arithmetic gives the magnitude even for LONG_MIN, whose negation does
       not fit a long. */
    unsigned long magnitude = v < 0 ? -(unsigned long)v : (unsigned long)v;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (v < 0) {
        char minus[2] = {'-', 0};
        add(out, minus);
        /* The minus sign counts toward the width and padding goes after it: v = -5, width 3, pad
           '0' gives "-05". */
        width--;
    }
    char one[2] = {pad, 0};
    for (int k = n; k < width; k++) add(out, one);
    while (n > 0) {
        one[0] = digits[--n];
        add(out, one);
    }
}

/* The ISO 8601 week (1 to 53) of a day, weeks starting on Monday, week 1
   the one with the year's first Thursday; *iso_year is the year it belongs
   to, which may be the one before or after. */
static int iso_week(long year, int yday, int wday, long *iso_year) {
    int weekday = (wday + 6) % 7;  /* Monday 0 */
    /* The numerator is at least 4, so the division never truncates a negative value. For
       2021-01-01, a Friday with weekday 4, week is (0 - 4 + 10) / 7 = 0. */
    int week = (yday - weekday + 10) / 7;
    int jan1 = (int)floor_mod(weekday - yday, 7);
    *iso_year = year;
    if (week < 1) {
        /* The last week of the year before. */
        int previous_jan1 = (int)floor_mod(jan1 - (is_leap(year - 1) ? 366 : 365), 7);
        *iso_year = year - 1;
        return previous_jan1 == 3 || (previous_jan1 == 2 && is_leap(year - 1)) ? 53 : 52;
    }
    int weeks = jan1 == 3 || (jan1 == 2 && is_leap(year)) ? 53 : 52;
    if (week > weeks) {
        *iso_year = year + 1;
        return 1;
    }
    return week;
}

static void format_time(struct text *out, const char *f, const struct tm *tm) {
    long year = (long)tm->tm_year + 1900;
    for (; *f; f++) {
        /* A '%' at the very end of the format is copied as a plain character. */
        if (*f != '%' || !f[1]) {
            char one[2] = {*f, 0};
            add(out, one);
            continue;
        }
        f++;
        /* E and O modifiers are skipped and ignored, so %Ey prints as %y; a modifier ending the
           format falls to the default case and is copied. */
        if ((*f == 'E' || *f == 'O') && f[1]) f++;
        long iso_year;
        int hour12 = tm->tm_hour % 12 == 0 ? 12 : tm->tm_hour % 12;
        switch (*f) {
        case 'a': {
            char abbreviation[4] = {0};
            const char *n = name(day_names, 7, tm->tm_wday);
            for (int k = 0; k < 3 && n[k]; k++) abbreviation[k] = n[k];
            add(out, abbreviation);
            break;
        }
        case 'A': add(out, name(day_names, 7, tm->tm_wday)); break;
        case 'b':
        case 'h': {
            char abbreviation[4] = {0};
            const char *n = name(month_names, 12, tm->tm_mon);
            for (int k = 0; k < 3 && n[k]; k++) abbreviation[k] = n[k];
            add(out, abbreviation);
            break;
        }
        case 'B': add(out, name(month_names, 12, tm->tm_mon)); break;
        /* Composite conversions recurse with the same out, so their bytes are counted and bounded
           like all the rest. */
        case 'c': format_time(out, "%a %b %e %H:%M:%S %Y", tm); break;
        case 'C': add_number(out, floor_div(year, 100), 1, '0'); break;
        case 'd': add_number(out, tm->tm_mday, 2, '0'); break;
        case 'D': format_time(out, "%m/%d/%y", tm); break;
        case 'e': add_number(out, tm->tm_mday, 2, ' '); break;
        case 'F': format_time(out, "%Y-%m-%d", tm); break;
        case 'g':
            iso_week(year, tm->tm_yday, tm->tm_wday, &iso_year);
            add_number(out, floor_mod(iso_year, 100), 2, '0');
            break;
        case 'G':
            iso_week(year, tm->tm_yday, tm->tm_wday, &iso_year);
            add_number(out, iso_year, 1, '0');
            break;
        case 'H': add_number(out, tm->tm_hour, 2, '0'); break;
        case 'I': add_number(out, hour12, 2, '0'); break;
        case 'j': add_number(out, tm->tm_yday + 1, 3, '0'); break;
        case 'k': add_number(out, tm->tm_hour, 2, ' '); break;
        case 'l': add_number(out, hour12, 2, ' '); break;
        case 'm': add_number(out, tm->tm_mon + 1, 2, '0'); break;
        case 'M': add_number(out, tm->tm_min, 2, '0'); break;
        case 'n': add(out, "\n"); break;
        case 'p': add(out, tm->tm_hour < 12 ? "AM" : "PM"); break;
        case 'P': add(out, tm->tm_hour < 12 ? "am" : "pm"); break;
        case 'r': format_time(out, "%I:%M:%S %p", tm); break;
        case 'R': format_time(out, "%H:%M", tm); break;
        case 's': {
            /* mktime rewrites its argument, so it gets a copy of the const struct; a time it
               cannot represent prints as -1. */
            struct tm copy = *tm;
            add_number(out, mktime(&copy), 1, '0');
            break;
        }
        case 'S': add_number(out, tm->tm_sec, 2, '0'); break;
        case 't': add(out, "\t"); break;
        case 'T': format_time(out, "%H:%M:%S", tm); break;
        case 'u': add_number(out, tm->tm_wday == 0 ? 7 : tm->tm_wday, 1, '0'); break;
        /* Weeks start on Sunday and days before the year's first Sunday are week 0: yday 0 on a
           Sunday gives (0 + 7 - 0) / 7 = 1. */
        case 'U': add_number(out, (tm->tm_yday + 7 - tm->tm_wday) / 7, 2, '0'); break;
        case 'V': add_number(out, iso_week(year, tm->tm_yday, tm->tm_wday, &iso_year), 2, '0'); break;
        case 'w': add_number(out, tm->tm_wday, 1, '0'); break;
        case 'W': add_number(out, (tm->tm_yday + 7 - (tm->tm_wday + 6) % 7) / 7, 2, '0'); break;
        case 'x': format_time(out, "%m/%d/%y", tm); break;
        case 'X': format_time(out, "%H:%M:%S", tm); break;
        case 'y': add_number(out, floor_mod(year, 100), 2, '0'); break;
        case 'Y': add_number(out, year, 1, '0'); break;
        case 'z': add(out, "+0000"); break;
        case 'Z': add(out, tm->tm_zone ? tm->tm_zone : "GMT"); break;
        case '%': add(out, "%"); break;
        default: {
            /* Unknown conversions stay as they are. */
            char unknown[3] = {'%', *f, 0};
            add(out, unknown);
        }
        }
    }
}

size_t strftime(char *s, size_t size, const char *format, const struct tm *tm) {
    struct text out = {s, size, 0};
    format_time(&out, format, tm);
    /* When the result and its terminator do not fit, 0 is returned and the first size bytes stay
       written but unterminated; an empty result also returns 0. */
    if (out.length >= size) return 0;
    s[out.length] = 0;
    return out.length;
}
