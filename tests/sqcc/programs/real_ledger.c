/* A small ledger: transactions parsed with sscanf from text records, money
   kept in integer cents, accounts in a sorted table found by bsearch,
   monthly summaries, interest in doubles rounded half away from zero, and a
   report sorted on several keys. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One record per account. `id` is the key that `by_id` sorts on and `find` searches on. `cents` is
   the balance in whole cents. `txns` counts accepted transfers that touch the account. `rate` is
   applied one quarter at a time at the end of `main`. */
struct account { char id[8]; char owner[20]; long cents; int txns; double rate; };
struct txn { int year, month, day; char from[8], to[8]; long cents; char memo[24]; };

/* `find` relies on `bsearch`, so this table must be sorted by `id` before the first lookup. `main`
   sorts it with `by_id` before reading any record and re-sorts it by owner only after every lookup
   is done. */
static struct account accounts[] = {
    { "CHK001", "Ada", 150000, 0, 0.001 }, { "SAV002", "Ada", 1000000, 0, 0.025 },
    { "CHK003", "Brian", 52000, 0, 0.001 }, { "SAV004", "Chen", 250050, 0, 0.031 },
    { "CHK005", "Dana", 0, 0, 0.0 },        { "EXT999", "World", 0, 0, 0.0 },
};
#define NACC (sizeof accounts / sizeof accounts[0])

static const char *records[] = {
    "2026-01-03 CHK001>CHK003 125.50 rent share",
    "2026-01-05 EXT999>CHK005 2400.00 salary",
    "2026-01-09 CHK005>SAV004 300 gift",
    "2026-01-15 CHK003>EXT999 19.99 groceries",
    "2026-02-01 SAV002>CHK001 500.00 transfer",
    "2026-02-11 CHK001>XXX000 10.00 typo",
    "2026-02-14 CHK005>CHK003 42.42 dinner",
    "2026-02-28 CHK003>CHK005 1000000.00 too much",
    "2026-03-02 EXT999>CHK003 1234.56 bonus",
    "2026-03-17 CHK001>EXT999 0.01 fee",
    "garbage line",
    "2026-03-30 SAV004>CHK005 99.9 refund",
};

static int by_id(const void *a, const void *b)
{
    return strcmp(((const struct account *)a)->id, ((const struct account *)b)->id);
}

/* Copies at most 7 characters of `id` into a key record and binary-searches the table with it. It
   returns NULL for an id that is not in the table, such as XXX000. */
static struct account *find(const char *id)
{
    struct account key;
    strncpy(key.id, id, sizeof key.id - 1);
    key.id[sizeof key.id - 1] = '\0';
    return bsearch(&key, accounts, NACC, sizeof accounts[0], by_id);
}

/* `strtol` reads the whole part, then at most two digits after a point are taken as cents and any
   further digits are ignored. A single digit is scaled by ten. Examples: "99.9" gives 99*100 + 90
   = 9990, "300" gives 30000 and "125.50" gives 12550. */
static long parse_cents(const char *s)
{
    long whole = 0, frac = 0;
    int digits = 0;
    char *end;
    whole = strtol(s, &end, 10);
    if (*end == '.') {
        for (end++; *end >= '0' && *end <= '9' && digits < 2; end++, digits++)
            frac = frac * 10 + (*end - '0');
        if (digits == 1) frac *= 10;
    }
    return whole * 100 + frac;
}

/* Writes the absolute whole part digit by digit. A comma goes in wherever the count of digits
   still to come, k, is a nonzero multiple of three. The sign is put in front and two cent digits
   at the end. Example: 100000000 cents gives the digits "1000000" (n = 7); commas follow i = 0 (k
   = 6) and i = 3 (k = 3), giving "1,000,000.00". */
static void money(char *buf, long cents)
{
    long a = cents < 0 ? -cents : cents;
    char digits[32];
    int n = sprintf(digits, "%ld", a / 100), k = 0;
    char *o = buf;
    if (cents < 0) *o++ = '-';
    for (int i = 0; i < n; i++) {
        *o++ = digits[i];
        k = n - i - 1;
        if (k && k % 3 == 0) *o++ = ',';
    }
    sprintf(o, ".%02ld", a % 100);
}

/* Orders by owner name ascending, then by balance descending within one owner, so an owner's
   richer account comes first. */
static int by_owner_balance(const void *a, const void *b)
{
    const struct account *x = a, *y = b;
    int c = strcmp(x->owner, y->owner);
    if (c) return c;
    /* Yields -1, 0 or 1 from two comparisons instead of subtracting two longs, whose difference
       might not fit in an int. */
    return (y->cents > x->cents) - (y->cents < x->cents);
}

int main(void)
{
    long month_in[13] = { 0 }, month_out[13] = { 0 };
    int rejected = 0;
    qsort(accounts, NACC, sizeof accounts[0], by_id);
    for (size_t i = 0; i < sizeof records / sizeof *records; i++) {
        struct txn t;
        char amount[16];
        /* All seven fields must convert. Each account id is up to 7 characters from A-Z and 0-9,
           and the memo takes the rest of the line, spaces included, up to 23 characters. "garbage
           line" fails here and is counted as rejected. */
        if (sscanf(records[i], "%d-%d-%d %7[A-Z0-9]>%7[A-Z0-9] %15s %23[^\n]", &t.year, &t.month, &t.day, t.from, t.to,
                   amount, t.memo) != 7) {
            printf("skip: unparsable \"%s\"\n", records[i]);
            rejected++;
            continue;
        }
        t.cents = parse_cents(amount);
        struct account *from = find(t.from), *to = find(t.to);
        char m[32];
        money(m, t.cents);
        if (!from || !to) {
            printf("skip: unknown account in %s>%s\n", t.from, t.to);
            rejected++;
            continue;
        }
        /* EXT999 stands for money entering or leaving the ledger and may go negative. Every other
           payer must hold at least the amount, so CHK003 sending 1000000.00 is rejected. */
        if (strcmp(from->id, "EXT999") != 0 && from->cents < t.cents) {
            printf("skip: %s cannot pay %s\n", from->id, m);
            rejected++;
            continue;
        }
        from->cents -= t.cents;
        to->cents += t.cents;
        from->txns++;
        to->txns++;
        /* Each accepted transfer is summed under its month; only months 1 to 3 are printed below. */
        month_out[t.month] += t.cents;
        printf("%04d-%02d-%02d %-6s -> %-6s %12s  %s\n", t.year, t.month, t.day, from->id, to->id, m, t.memo);
    }
    for (int mo = 1; mo <= 3; mo++) {
        char m[32];
        money(m, month_out[mo] - month_in[mo]);
        printf("month %d moved %s\n", mo, m);
    }
    long total = 0;
    for (size_t i = 0; i < NACC; i++) {
        /* Interest is a quarter of `rate` on the current balance, rounded half away from zero by
           adding ±0.5 before truncation. Example: 1000000 cents at 0.025 gives 6250.0, so 6250
           cents are added. */
        double interest = accounts[i].cents * accounts[i].rate / 4.0;
        long cents = (long)(interest + (interest < 0 ? -0.5 : 0.5));
        accounts[i].cents += cents;
        /* EXT999 is left out of the total because its balance only mirrors money moved in or out. */
        if (strcmp(accounts[i].id, "EXT999") != 0) total += accounts[i].cents;
    }
    /* After this sort the table is no longer in id order, so `find` must not be called again. */
    qsort(accounts, NACC, sizeof accounts[0], by_owner_balance);
    printf("%-8s %-6s %15s %4s\n", "owner", "id", "balance", "txns");
    for (size_t i = 0; i < NACC; i++) {
        char m[32];
        money(m, accounts[i].cents);
        printf("%-8s %-6s %15s %4d\n", accounts[i].owner, accounts[i].id, m, accounts[i].txns);
    }
    char m[32];
    money(m, total);
    printf("total held %s, rejected %d\n", m, rejected);
    /* The exit status is the number of rejected records. */
    return rejected;
}
