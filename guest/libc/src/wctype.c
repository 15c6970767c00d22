/* Character classes beyond <ctype.h>'s first ones: isblank, and the wide
   classes of the C locale, where only ASCII characters have a class. */
#include <ctype.h>
#include <wctype.h>

int isblank(int c) { return c == ' ' || c == '\t'; }

int iswalnum(wint_t c) { return c < 128 && isalnum((int)c); }
int iswalpha(wint_t c) { return c < 128 && isalpha((int)c); }
int iswblank(wint_t c) { return c < 128 && isblank((int)c); }
int iswcntrl(wint_t c) { return c < 128 && iscntrl((int)c); }
int iswdigit(wint_t c) { return c < 128 && isdigit((int)c); }
int iswgraph(wint_t c) { return c < 128 && isgraph((int)c); }
int iswlower(wint_t c) { return c < 128 && islower((int)c); }
int iswprint(wint_t c) { return c < 128 && isprint((int)c); }
int iswpunct(wint_t c) { return c < 128 && ispunct((int)c); }
int iswspace(wint_t c) { return c < 128 && isspace((int)c); }
int iswupper(wint_t c) { return c < 128 && isupper((int)c); }
int iswxdigit(wint_t c) { return c < 128 && isxdigit((int)c); }
wint_t towlower(wint_t c) { return c < 128 ? (wint_t)tolower((int)c) : c; }
wint_t towupper(wint_t c) { return c < 128 ? (wint_t)toupper((int)c) : c; }
