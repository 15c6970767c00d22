/* setjmp and longjmp: out of deep recursion, repeated returns to one
   setjmp, a jmp_buf per activation, and back into the outer activation of
   a recursive function. */
#include <setjmp.h>
#include <stdio.h>
static jmp_buf top;
static int depth_reached;
/* At depth 5 the jump goes to `top` with value 50, discarding every `dive` frame at once. `main`'s
   `setjmp` then returns a second time, with 50. */
static void dive(int depth) {
    char pad[16];
    pad[0] = (char)depth;
    if (depth == 5) { depth_reached = pad[0]; longjmp(top, depth * 10); }
    dive(depth + 1);
}
static jmp_buf retry;
/* `local` is not modified after `setjmp`, so its value is well defined after each jump back. The
   jumps carry 1 and then 2, and the call returns 700 + 3 = 703. */
static int attempt(int n, int *tries) {
    int local = n * 100;
    int r = setjmp(retry);
    if (r) printf("back with %d, local %d\n", r, local);
    if (++*tries < 3) longjmp(retry, *tries);
    return local + *tries;
}
/* Each activation has its own `jmp_buf`. Activations 3 and 2 return normally, with 3 and 2.
   Activation 1 then jumps to its own buffer, so `nested(1)` returns 1000. */
static int nested(int n) {
    jmp_buf here;
    int mine = n;
    if (setjmp(here)) return mine * 1000;
    if (n < 3) { int inner = nested(n + 1); printf("inner %d mine %d\n", inner, mine); }
    if (n == 1) longjmp(here, 1);
    return mine;
}
static jmp_buf env2;
/* Only the outermost call (n = 0) calls `setjmp`. The call at n = 4 jumps straight back to it,
   discarding frames 1 to 4, so `rec(0)` returns 0 + 100 + 0 = 100. */
static int rec(int n) {
    int mine = n * 3;
    if (n == 0) {
        if (setjmp(env2)) return mine + 100 + n;
        return rec(n + 1);
    }
    if (n == 4) longjmp(env2, 1);
    return rec(n + 1) + mine;
}
int main(void) {
    int value = setjmp(top);
    if (value == 0) {
        printf("first\n");
        dive(0);
        printf("not reached\n");
    } else {
        printf("longjmp %d depth %d\n", value, depth_reached);
    }
    int tries = 0;
    printf("%d\n", attempt(7, &tries));
    printf("%d\n", nested(1));
    printf("%d\n", rec(0));
    return 0;
}
