#ifndef _ASSERT_H
#define _ASSERT_H
/* A failed assertion prints its expression, file and line on the console
   and ends the run with status 134. */
void __assert_fail(const char *expression, const char *file, long line);
#endif
#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((e) ? (void)0 : __assert_fail(#e, __FILE__, __LINE__))
#endif
