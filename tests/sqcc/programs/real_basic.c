/* An interpreter for a small line-numbered BASIC: numbered lines, LET/PRINT/IF/GOTO/GOSUB/FOR,
   recursive-descent expressions and a goto-driven statement dispatcher. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#define MAXLINES 64
#define MAXSTACK 16

/* number is read from the text's leading digits by atoi, and text keeps the whole line, number
   included. */
struct line { int number; const char *text; };

static struct line prog[MAXLINES];
static int nlines;
/* One variable per capital letter, indexed by letter minus 'A'. */
static long vars[26];
static const char *p;            /* scan pointer */
/* Parsing code sets a nonzero code here; run reports it and stops at the next pass through its
   statement label. */
static int error;

/* line is the program index just after the FOR, where NEXT jumps back while the loop continues. */
struct forframe { int var; long limit, step; int line; };
static struct forframe fors[MAXSTACK];
static int nfor;
/* Program indexes for RETURN to resume at, pushed by GOSUB. */
static int gosubs[MAXSTACK];
static int ngosub;

static void skip(void) { while (*p == ' ') p++; }

/* accept matches a plain prefix with no word boundary, so callers must try longer keywords before
   their prefixes. */
static int accept(const char *kw)
{
    size_t n = strlen(kw);
    skip();
    if (strncmp(p, kw, n) == 0) { p += n; return 1; }
    return 0;
}

static long expr(void);

/* primary handles a parenthesised expression, unary minus, a decimal number, ABS(...) or a
   one-letter variable; anything else sets error 2. */
static long primary(void)
{
    skip();
    if (*p == '(') {
        p++;
        long v = expr();
        if (!accept(")")) error = 1;
        return v;
    }
    if (*p == '-') { p++; return -primary(); }
    if (isdigit((unsigned char)*p)) {
        char *end;
        long v = strtol(p, &end, 10);
        p = end;
        return v;
    }
    if (accept("ABS(")) { long v = expr(); accept(")"); return v < 0 ? -v : v; }
    /* Only one letter is consumed, so each variable name is a single capital. */
    if (isupper((unsigned char)*p)) return vars[*p++ - 'A'];
    error = 2;
    return 0;
}

/* term applies *, / and % left to right; a zero divisor sets error 3 and returns 0. */
static long term(void)
{
    long v = primary();
    for (;;) {
        skip();
        if (*p == '*') { p++; v *= primary(); }
        else if (*p == '/') { p++; long d = primary(); if (d == 0) { error = 3; return 0; } v /= d; }
        else if (*p == '%') { p++; long d = primary(); if (d == 0) { error = 3; return 0; } v %= d; }
        else return v;
    }
}

static long sum(void)
{
    long v = term();
    for (;;) {
        skip();
        if (*p == '+') { p++; v += term(); }
        else if (*p == '-') { p++; v -= term(); }
        else return v;
    }
}

/* expr allows at most one comparison, which yields 1 or 0; two-character operators are tried first
   so that "<=" is not read as "<". */
static long expr(void)
{
    long a = sum();
    skip();
    if (accept("<>")) return a != sum();
    if (accept("<=")) return a <= sum();
    if (accept(">=")) return a >= sum();
    if (accept("<")) return a < sum();
    if (accept(">")) return a > sum();
    if (accept("=")) return a == sum();
    return a;
}

/* Linear search by line number; -1 means no such line. */
static int find_line(long number)
{
    for (int i = 0; i < nlines; i++)
        if (prog[i].number == number) return i;
    return -1;
}

static int cmp_lines(const void *a, const void *b)
{
    const struct line *x = a, *y = b;
    return (x->number > y->number) - (x->number < y->number);
}

/* pc indexes the sorted prog array; after 100000 lines run returns 9 to stop runaway loops. */
static int run(void)
{
    int pc = 0;
    long steps = 0;
next:
    if (pc >= nlines) return 0;
    if (++steps > 100000) return 9;
    p = prog[pc].text;
    while (isdigit((unsigned char)*p)) p++;
statement:
    if (error) { printf("?ERROR %d IN %d\n", error, prog[pc].number); return error; }
    if (accept("REM")) goto advance;
    if (accept("LET")) goto let;
    if (accept("PRINT")) goto print;
    if (accept("IF")) goto cond;
    if (accept("GOTO")) goto jump;
    if (accept("GOSUB")) goto gosub;
    if (accept("RETURN")) goto ret;
    if (accept("FOR")) goto forstmt;
    if (accept("NEXT")) goto nextstmt;
    if (accept("END")) return 0;
    skip();
    if (isupper((unsigned char)*p) && p[1] != 'F') goto let;
    error = 4;
    /* Jumping back to statement reports error 4 through the check at its top. */
    goto statement;

let: {
        skip();
        int v = *p++ - 'A';
        if (!accept("=")) { error = 5; goto statement; }
        vars[v] = expr();
        goto advance;
    }
print:
    for (;;) {
        skip();
        if (*p == '"') {
            const char *q = strchr(p + 1, '"');
            printf("%.*s", (int)(q - p - 1), p + 1);
            p = q + 1;
        } else if (*p && *p != ';') {
            printf("%ld", expr());
        }
        skip();
        if (*p == ';') { p++; skip(); if (!*p) goto advance; continue; }
        putchar('\n');
        goto advance;
    }
cond:
    if (!expr()) goto advance;
    if (!accept("THEN")) { error = 6; goto statement; }
    skip();
    if (isdigit((unsigned char)*p)) goto jump;
    goto statement;
jump: {
        long target = expr();
        int i = find_line(target);
        if (i < 0) { error = 7; goto statement; }
        pc = i;
        goto next;
    }
gosub:
    if (ngosub == MAXSTACK) { error = 8; goto statement; }
    /* Saves the index of the next line, then reuses the GOTO code to jump. */
    gosubs[ngosub++] = pc + 1;
    goto jump;
ret:
    if (ngosub == 0) { error = 10; goto statement; }
    pc = gosubs[--ngosub];
    goto next;
forstmt: {
        skip();
        struct forframe *f = &fors[nfor++];
        f->var = *p++ - 'A';
        accept("=");
        vars[f->var] = expr();
        if (!accept("TO")) { error = 11; goto statement; }
        f->limit = expr();
        f->step = accept("STEP") ? expr() : 1;
        /* The body always runs once before NEXT tests the limit. */
        f->line = pc + 1;
        goto advance;
    }
nextstmt: {
        /* NEXT names no variable; it always acts on the innermost FOR frame. */
        struct forframe *f = &fors[nfor - 1];
        vars[f->var] += f->step;
        if (f->step > 0 ? vars[f->var] <= f->limit : vars[f->var] >= f->limit) {
            pc = f->line;
            goto next;
        }
        nfor--;
        goto advance;
    }
advance:
    pc++;
    goto next;
}

/* Lists primes below 60 through the subroutine at 500, then computes 15!, counts Collatz steps
   from 27 and runs a descending loop. */
static const char *source[] = {
    "10 REM PRIMES, FACTORIALS AND A COLLATZ WALK",
    "20 LET N = 2",
    "30 GOSUB 500",
    "40 IF P = 1 THEN PRINT N;\" \";",
    "50 N = N + 1",
    "60 IF N < 60 THEN 30",
    "70 PRINT",
    "80 F = 1",
    "90 FOR I = 1 TO 15",
    "100 F = F * I",
    "110 NEXT",
    "120 PRINT \"15! = \"; F",
    "135 X = 27",
    "140 C = 0",
    "150 IF X = 1 THEN 200",
    "160 IF X % 2 = 0 THEN X = X / 2",
    "165 IF X % 2 = 1 THEN IF X <> 1 THEN X = 3 * X + 1",
    "170 C = C + 1",
    "180 GOTO 150",
    "200 PRINT \"COLLATZ 27: \"; C; \" STEPS\"",
    "210 FOR I = 10 TO 0 STEP -5",
    "220 PRINT I; \" \"; ABS(I - 7) * (2 + 3)",
    "230 NEXT",
    "240 END",
    "500 P = 1",
    "510 FOR D = 2 TO N - 1",
    "520 IF N % D = 0 THEN P = 0",
    "530 NEXT",
    "540 RETURN",
};

int main(void)
{
    for (size_t i = 0; i < sizeof source / sizeof *source; i++) {
        prog[nlines].number = atoi(source[i]);
        prog[nlines].text = source[i];
        nlines++;
    }
    /* Sorting by line number lets the source list lines in any order and keeps run's pc order
       equal to numeric order. */
    qsort(prog, nlines, sizeof prog[0], cmp_lines);
    int status = run();
    /* Prints the final values of C, F and N added together. */
    printf("status %d, A..Z sum %ld\n", status, vars['C' - 'A'] + vars['F' - 'A'] + vars['N' - 'A']);
    return status;
}
