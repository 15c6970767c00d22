/* The error number of the last library call that failed. */
#include <errno.h>

int errno;
