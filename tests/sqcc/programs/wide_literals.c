/* Wide and unicode literals: L"..." and L'x' (UTF-8 source into code points),
   joined with plain ones, initialising arrays at file and block scope; u"",
   u8"". */
#include <stdio.h>
#include <stddef.h>
typedef __typeof__(L'x') my_wchar;
static const my_wchar greeting[] = L"héllo, wörld";
static const my_wchar *names[] = { L"one", L"two" };
static size_t length(const my_wchar *s) { size_t n = 0; while (s[n]) n++; return n; }
int main(void) {
    my_wchar local[] = L"abc" L"def";
    my_wchar c = L'é';
    printf("%zu %zu %zu %d %d\n", length(greeting), sizeof greeting / sizeof greeting[0], length(local), (int)c, (int)greeting[1]);
    for (size_t k = 0; k < length(local); k++) putchar((char)local[k]);
    printf(" %d %d %zu\n", (int)names[1][0], (int)L"xyz"[2], sizeof(L'a'));
    const char *u8 = u8"plain";
    printf("%s %d\n", u8, (int)u"é"[0]);
    const my_wchar *escaped = L"h\u00e9llo \U0001F600";
    printf("%zu %d %d %s\n", length(escaped), (int)escaped[1], (int)escaped[6], "caf\u00e9");
    return 0;
}
