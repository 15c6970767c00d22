/* goto into and out of loops and blocks, and in a recursive function. */
#include <stdio.h>
static int find(int grid[3][3], int want, int *row, int *col) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (grid[i][j] == want) {
                *row = i, *col = j;
                /* One goto leaves both loops at once, which a break cannot. */
                goto found;
            }
    return 0;
found:
    return 1;
}
static long collatz(long n) {
    long steps = 0;
again:
    /* collatz(1) returns 0 at once; each halving or 3n + 1 step counts one. */
    if (n == 1) goto done;
    steps++;
    if (n % 2) { n = 3 * n + 1; goto again; }
    n /= 2;
    goto again;
done:
    return steps;
}
static int recurse(int n) {
    int acc = 0;
    /* The goto skips the recursive call, so recurse(0) is 0 and recurse(10) is 55. */
    if (n <= 0) goto out;
    acc = n + recurse(n - 1);
out:
    return acc;
}
int main(void) {
    int grid[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, r = -1, c = -1;
    printf("%d %d %d\n", find(grid, 6, &r, &c), r, c);
    printf("%d\n", find(grid, 10, &r, &c));
    printf("%ld %ld\n", collatz(27), collatz(1));
    int i = 0;
    /* Jumps into the body past the condition: "in 0" prints without "top", then i goes 2 and 4,
       and the loop stops at 6. */
    goto inside;
    while (i < 5) {
        printf("top %d\n", i);
    inside:
        printf("in %d\n", i);
        i += 2;
    }
    { int k = 3; back: if (k-- > 0) { printf("k %d\n", k); goto back; } }
    printf("%d\n", recurse(10));
    return 0;
}
