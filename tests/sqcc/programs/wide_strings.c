/* Wide strings of 4-byte wchar_t, built from arrays: the <wchar.h>
   functions, their stride and their bounds (neighbours left alone), and
   the C locale's wide classes and cases of <wctype.h>. */
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>
#include <wctype.h>

static void show(const wchar_t *s) {
    printf("[");
    /* Printable ASCII prints as itself; anything else, including values above 127 and negative
       ones cast to unsigned, prints as <hex>. */
    for (; *s; s++) printf(*s < 128 && *s >= 32 ? "%c" : "<%x>", (unsigned)*s);
    printf("]");
}

/* Reduces a comparison result to -1, 0 or 1, since the functions promise only its sign. */
static int sign(int v) { return (v > 0) - (v < 0); }

int main(void) {
    wchar_t hello[] = {'h', 'e', 'l', 'l', 'o', 0};
    wchar_t help[] = {'h', 'e', 'l', 'p', 0};
    wchar_t wide[] = {0x263A, 'x', 0x1F600, -5, 0};
    wchar_t empty[] = {0};
    /* sizeof hello covers six elements, terminator included, while wcslen counts five; wide has
       four nonzero elements. */
    printf("%zu %zu %zu %zu %zu %d\n", sizeof(wchar_t), sizeof hello, wcslen(hello), wcslen(wide), wcslen(empty),
           (int)(&hello[4] - hello));
    const wchar_t *const strings[] = {hello, help, wide, empty};
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
            printf("%d%d%d ", sign(wcscmp(strings[a], strings[b])), sign(wcsncmp(strings[a], strings[b], 3)),
                   sign(wmemcmp(strings[a], strings[b], 1)));
    printf("\n");

    /* Each copy sits between guards that must keep their values. */
    struct {
        wchar_t before;
        wchar_t text[12];
        wchar_t after;
    } box = {0x7777, {0}, 0x7777};
    wcscpy(box.text, hello);
    wcscat(box.text, help);
    show(box.text);
    /* wide's four elements and its terminator are copied, then zeros pad to six, so indices 4 and
       5 are 0 and index 6 keeps the 'e' of hellohelp. */
    wcsncpy(box.text, wide, 6);
    show(box.text);
    printf(" %d %d", box.text[4] == 0 && box.text[5] == 0, box.text[6] == 'e');
    /* Only two elements are copied and no terminator is written, so the rest of the earlier text
       remains after 'h' 'e'. */
    wcsncpy(box.text, help, 2);
    show(box.text);
    wmemset(box.text, 0x10FFFF, 12);
    wmemset(box.text + 2, 'w', 3);
    wmemcpy(box.text + 6, hello, 3);
    box.text[9] = 0;
    show(box.text);
    /* The text ends at index 9, so the two appended elements land at 9 and 10 and the terminator
       at 11, the array's last element, leaving after untouched. */
    wcsncat(box.text, wide, 2);
    show(box.text);
    printf(" %x %x\n", (unsigned)box.before, (unsigned)box.after);

    wchar_t *found = wcschr(hello, 'l');
    printf("%d %d %d %d", (int)(found - hello), (int)(wcsrchr(hello, 'l') - hello), wcschr(hello, 'z') == NULL,
           (int)(wcschr(hello, 0) - hello));
    printf(" %d %d\n", (int)(wcschr(wide, -5) - wide), (int)(wmemchr(wide, 0x1F600, 4) - wide));
    wchar_t shift[] = {'a', 'b', 'c', 'd', 'e', 'f', 0};
    /* wmemmove handles overlap: this move gives a a b c d f, and the next copies b c d f to the
       front, leaving b c d f d f. */
    wmemmove(shift + 1, shift, 4);
    show(shift);
    wmemmove(shift, shift + 2, 4);
    show(shift);
    printf("\n");

    static const wint_t samples[] = {'A', 'z', '5', ' ', '\t', '\n', '_', 0x7F, 0xC9, 0xE9, 0x3A3, 0x2003, 0x1F600, WEOF};
    for (size_t k = 0; k < sizeof samples / sizeof samples[0]; k++) {
        wint_t c = samples[k];
        printf("%x:%d%d%d%d%d%d%d%d%d%d%d%d %x %x\n", (unsigned)c, iswalpha(c) != 0, iswdigit(c) != 0,
               iswspace(c) != 0, iswupper(c) != 0, iswlower(c) != 0, iswalnum(c) != 0, iswxdigit(c) != 0,
               iswpunct(c) != 0, iswprint(c) != 0, iswgraph(c) != 0, iswcntrl(c) != 0, iswblank(c) != 0,
               (unsigned)towupper(c), (unsigned)towlower(c));
    }
    int counts[7] = {0};
    for (wint_t c = 0; c < 300; c++) {
        counts[0] += iswalpha(c) != 0;
        counts[1] += iswdigit(c) != 0;
        counts[2] += iswspace(c) != 0;
        counts[3] += iswupper(c) != 0;
        counts[4] += iswlower(c) != 0;
        counts[5] += towupper(c) != c;
        counts[6] += towlower(c) != c;
    }
    for (int k = 0; k < 7; k++) printf("%d ", counts[k]);
    printf("%d\n", WEOF == (wint_t)-1);
    return 0;
}
