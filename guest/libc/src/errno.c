/* The error number of the last library call that failed, and its message. */
#include <errno.h>
#include <string.h>

/* Has no initializer, so it starts at zero, as every object of static storage does. */
int errno;

/* The host's messages for numbers 0 to 40. */
static const char *const messages[] = {
    "Success",
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted system call",
    "Input/output error",
    "No such device or address",
    "Argument list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource temporarily unavailable",
    "Cannot allocate memory",
    "Permission denied",
    "Bad address",
    "Block device required",
    "Device or resource busy",
    "File exists",
    "Invalid cross-device link",
    "No such device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate ioctl for device",
    "Text file busy",
    "File too large",
    "No space left on device",
    "Illegal seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Numerical argument out of domain",
    "Numerical result out of range",
    "Resource deadlock avoided",
    "File name too long",
    "No locks available",
    "Function not implemented",
    "Directory not empty",
    "Too many levels of symbolic links",
};

/* Other numbers: "Unknown error N", in a buffer that the next call reuses. */
char *strerror(int number) {
    /* Static, so the returned pointer stays valid after strerror returns. */
    static char unknown[32];
    /* Numbers 0 to 40 index the table directly; the cast drops const only to fit the return type,
       and callers must not write through it. */
    if (number >= 0 && number < (int)(sizeof messages / sizeof messages[0])) return (char *)messages[number];
    /* This number falls outside the table's range but still has a fixed message of its own. */
    if (number == EOVERFLOW) return "Value too large for defined data type";
    const char *prefix = "Unknown error ";
    /* Negated as unsigned long, so the most negative int gets its magnitude without signed
       overflow. */
    unsigned long magnitude = number < 0 ? -(unsigned long)number : (unsigned long)number;
    char digits[24];
    int n = 0;
    /* Digits come out lowest first, e.g. 41 gives '1' then '4', and the do-while always yields at
       least one digit. */
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int length = 0;
    while (prefix[length]) {
        unknown[length] = prefix[length];
        length++;
    }
    /* The minus goes between the prefix and the digits, e.g. -5 gives "Unknown error -5". */
    if (number < 0) unknown[length++] = '-';
    while (n) unknown[length++] = digits[--n];
    unknown[length] = 0;
    return unknown;
}
