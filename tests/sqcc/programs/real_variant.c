/* A tagged variant type built on a union: a tiny JSON-like value tree with
   a parser, a printer, deep equality and numeric folding. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

typedef enum { V_NULL, V_BOOL, V_INT, V_REAL, V_STR, V_LIST } vtype;

typedef struct value value;
/* `type` selects which member of `as` is valid. A list owns its child pointers, `items`, together
   with their count, `n`. */
struct value {
    vtype type;
    union {
        int b;
        long i;
        double r;
        char *s;
        struct { value **items; int n; } list;
    } as;
};

/* `src` is the one read cursor shared by every parse function. `parse_errors` keeps accumulating
   across documents. */
static const char *src;
static int parse_errors;

/* `calloc` zeroes the node, so a new list starts with `items` NULL and `n` 0, and `realloc` can
   then grow it from NULL. */
static value *make(vtype t)
{
    value *v = calloc(1, sizeof *v);
    v->type = t;
    return v;
}

static void ws(void) { while (isspace((unsigned char)*src)) src++; }

static value *parse(void);

/* Entered with `src` on '['. Capacity doubles from 2. After each element the list expects ',' or
   ']'; any other character adds an error and returns the elements parsed so far without consuming
   that character. */
static value *parse_list(void)
{
    value *v = make(V_LIST);
    int cap = 0;
    src++;
    ws();
    if (*src == ']') { src++; return v; }
    for (;;) {
        if (v->as.list.n == cap) {
            cap = cap ? cap * 2 : 2;
            v->as.list.items = realloc(v->as.list.items, cap * sizeof(value *));
        }
        v->as.list.items[v->as.list.n++] = parse();
        ws();
        if (*src == ',') { src++; continue; }
        if (*src == ']') { src++; return v; }
        parse_errors++;
        return v;
    }
}

static value *parse(void)
{
    ws();
    if (*src == '[') return parse_list();
    /* No escapes: the string runs to the next quote, or to the end of input if there is none.
       Example: "three" in quotes copies 5 bytes and advances `src` by 7. */
    if (*src == '"') {
        const char *end = strchr(src + 1, '"');
        value *v = make(V_STR);
        size_t n = end ? (size_t)(end - src - 1) : strlen(src + 1);
        v->as.s = malloc(n + 1);
        memcpy(v->as.s, src + 1, n);
        v->as.s[n] = '\0';
        src += n + (end ? 2 : 1);
        return v;
    }
    if (strncmp(src, "null", 4) == 0) { src += 4; return make(V_NULL); }
    if (strncmp(src, "true", 4) == 0) { src += 4; value *v = make(V_BOOL); v->as.b = 1; return v; }
    if (strncmp(src, "false", 5) == 0) { src += 5; value *v = make(V_BOOL); v->as.b = 0; return v; }
    char *end;
    long i = strtol(src, &end, 10);
    /* A number counts as an integer only if `strtol` consumed something and no '.', 'e' or 'E'
       follows. That sends 2.5, -4e2 and -0.0 to `strtod` as reals. */
    if (end != src && *end != '.' && *end != 'e' && *end != 'E') {
        value *v = make(V_INT);
        v->as.i = i;
        src = end;
        return v;
    }
    double r = strtod(src, &end);
    if (end != src) {
        value *v = make(V_REAL);
        v->as.r = r;
        src = end;
        return v;
    }
    /* An unrecognised character adds an error, is skipped, and yields null. In "[1, 2, oops, 3]"
       the 'o' is skipped here, then `parse_list` sees the next 'o' and adds a second error,
       leaving [1, 2, null]. */
    parse_errors++;
    src++;
    return make(V_NULL);
}

static void print(const value *v)
{
    switch (v->type) {
    case V_NULL: printf("null"); break;
    case V_BOOL: printf(v->as.b ? "true" : "false"); break;
    case V_INT: printf("%ld", v->as.i); break;
    case V_REAL: printf("%g", v->as.r); break;
    case V_STR: printf("\"%s\"", v->as.s); break;
    case V_LIST:
        putchar('[');
        for (int k = 0; k < v->as.list.n; k++) {
            if (k) printf(", ");
            print(v->as.list.items[k]);
        }
        putchar(']');
        break;
    }
}

/* An int and a real compare numerically across types, so -400 equals -4e2 and docs 0 and 1 compare
   equal. Booleans compare by truth value. Lists compare element by element after a length check. */
static int equal(const value *a, const value *b)
{
    if (a->type != b->type) {
        if (a->type == V_INT && b->type == V_REAL) return (double)a->as.i == b->as.r;
        if (a->type == V_REAL && b->type == V_INT) return a->as.r == (double)b->as.i;
        return 0;
    }
    switch (a->type) {
    case V_NULL: return 1;
    case V_BOOL: return !a->as.b == !b->as.b;
    case V_INT: return a->as.i == b->as.i;
    case V_REAL: return a->as.r == b->as.r;
    case V_STR: return strcmp(a->as.s, b->as.s) == 0;
    case V_LIST:
        if (a->as.list.n != b->as.list.n) return 0;
        for (int k = 0; k < a->as.list.n; k++)
            if (!equal(a->as.list.items[k], b->as.list.items[k])) return 0;
        return 1;
    }
    return 0;
}

/* Adds up every int and real, counting each one. Booleans add 0 or 1 to the sum but are not
   counted; strings and nulls add nothing. */
static double total(const value *v, int *count)
{
    switch (v->type) {
    case V_INT: ++*count; return (double)v->as.i;
    case V_REAL: ++*count; return v->as.r;
    case V_BOOL: return v->as.b;
    case V_LIST: {
        double s = 0;
        for (int k = 0; k < v->as.list.n; k++) s += total(v->as.list.items[k], count);
        return s;
    }
    default: return 0;
    }
}

/* Frees children first, then the item array, then the node itself. */
static void release(value *v)
{
    if (v->type == V_STR) free(v->as.s);
    if (v->type == V_LIST) {
        for (int k = 0; k < v->as.list.n; k++) release(v->as.list.items[k]);
        free(v->as.list.items);
    }
    free(v);
}

/* The union reads back the bytes of a double as an integer. This assumes `unsigned long long` is
   the same size as `double`. */
union bits { double d; unsigned long long u; unsigned char c[sizeof(double)]; };

int main(void)
{
    const char *docs[] = {
        "[1, 2.5, \"three\", [true, false, null], -4e2, [[]], 0.125]",
        "[1.0, 2.50, \"three\", [true, false, null], -400, [[]], 1.25e-1]",
        "[\"nested\", [1, [2, [3, [4, [5]]]]], 3.0e+10, -0.0]",
        "[1, 2, oops, 3]",
    };
    value *vals[4];
    for (int i = 0; i < 4; i++) {
        src = docs[i];
        vals[i] = parse();
        int count = 0;
        double t = total(vals[i], &count);
        print(vals[i]);
        printf("  numbers %d sum %.6g\n", count, t);
    }
    printf("0==1 %d, 0==2 %d, 1==0 %d\n", equal(vals[0], vals[1]), equal(vals[0], vals[2]), equal(vals[1], vals[0]));
    printf("parse errors %d, sizeof(value) >= sizeof(double): %d\n", parse_errors, sizeof(value) >= sizeof(double));
    union bits b;
    b.d = -2.0;
    printf("bits of -2.0: %016llx\n", b.u);
    b.u = 0x3ff8000000000000ULL;
    printf("0x3ff8000000000000 is %g\n", b.d);
    b.d = 0.1;
    /* Bits 52 to 62 of an IEEE-754 double hold the biased exponent. 0.1 lies between 1/16 and 1/8,
       so the field is 1023 - 4 = 1019. */
    printf("0.1 = %a, exponent field %llu\n", b.d, (b.u >> 52) & 0x7ff);
    for (int i = 0; i < 4; i++) release(vals[i]);
    /* The exit status is the parse error count, which is 2 from the last document. */
    return parse_errors;
}
