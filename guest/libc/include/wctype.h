#ifndef _WCTYPE_H
#define _WCTYPE_H
/* The C locale's classes: an ASCII character is classed as <ctype.h>
   classes it, every other character is in no class and has no other
   case. */
#ifndef __sq_wint_t
#define __sq_wint_t
typedef unsigned __sq_int32 wint_t;
#define WEOF ((wint_t)0xffffffffu)
#endif
int iswalnum(wint_t c);
int iswalpha(wint_t c);
int iswblank(wint_t c);
int iswcntrl(wint_t c);
int iswdigit(wint_t c);
int iswgraph(wint_t c);
int iswlower(wint_t c);
int iswprint(wint_t c);
int iswpunct(wint_t c);
int iswspace(wint_t c);
int iswupper(wint_t c);
int iswxdigit(wint_t c);
wint_t towlower(wint_t c);
wint_t towupper(wint_t c);
#endif
