/* A projectile and spring simulation in single-precision floats, with
   Euler and Verlet integrators, energy bookkeeping in double, and
   conversions between float, double and integers. */
#include <stdio.h>
#include <stdlib.h>

struct body { float x, y, vx, vy, mass; };

static const float g = 9.81f;

/* Kinetic plus potential energy, with height measured from y = 0. For the initial ball: 0.5 * 0.45
   * (400 + 400) = 180 J. */
static float energy(const struct body *b)
{
    return 0.5f * b->mass * (b->vx * b->vx + b->vy * b->vy) + b->mass * g * b->y;
}

/* `b` is passed by value, so the caller's ball is never changed. Velocity is updated before
   position, and the new velocity moves the body. The loop stops at the first step below y = 0 or
   after 100000 steps; `range` is x at that point and `apex` is the highest y seen. */
static int fly(struct body b, float dt, float drag, float *range, float *apex)
{
    int steps = 0;
    *apex = b.y;
    while (b.y >= 0.0f && steps < 100000) {
        float speed2 = b.vx * b.vx + b.vy * b.vy;
        /* The drag factor speed2 / (1 + speed2) makes drag vanish at low speed and approach `drag
           * v` at high speed. */
        float ax = -drag * b.vx * speed2 / (1.0f + speed2);
        float ay = -g - drag * b.vy * speed2 / (1.0f + speed2);
        b.vx += ax * dt;
        b.vy += ay * dt;
        b.x += b.vx * dt;
        b.y += b.vy * dt;
        if (b.y > *apex) *apex = b.y;
        steps++;
    }
    *range = b.x;
    return steps;
}

int main(void)
{
    struct body ball = { 0.0f, 0.0f, 20.0f, 20.0f, 0.45f };
    printf("initial energy %.4f J\n", energy(&ball));
    float dts[] = { 0.1f, 0.01f, 0.001f };
    for (int i = 0; i < 3; i++) {
        float range, apex;
        int n = fly(ball, dts[i], 0.0f, &range, &apex);
        printf("dt %-6g steps %5d range %9.4f apex %8.4f\n", dts[i], n, range, apex);
    }
    for (float drag = 0.05f; drag < 0.2f; drag += 0.05f) {
        float range, apex;
        int n = fly(ball, 0.01f, drag, &range, &apex);
        printf("drag %.2f steps %4d range %8.3f apex %7.3f\n", drag, n, range, apex);
    }

    /* Spring, k = 4, m = 1: Euler gains energy, Verlet keeps it. */
    float xe = 1.0f, ve = 0.0f, xv = 1.0f, xv_prev = 1.0f, k = 4.0f, dt = 0.05f;
    /* Verlet needs a previous position. With starting velocity 0 it is estimated by a Taylor step
       backward, x - v*dt + a*dt²/2. */
    xv_prev = xv - 0.0f * dt + 0.5f * (-k * xv) * dt * dt;
    /* Spring energy at x = 1 with v = 0: 0.5 * 4 * 1 = 2, taking mass 1. */
    double e_start = 0.5 * k * 1.0 * 1.0;
    for (int s = 1; s <= 200; s++) {
        /* Explicit Euler: both updates use values from the start of the step, whereas the Verlet
           line uses 2x - x_prev + a*dt². */
        float a = -k * xe;
        xe += ve * dt;
        ve += a * dt;
        float xn = 2 * xv - xv_prev + (-k * xv) * dt * dt;
        xv_prev = xv;
        xv = xn;
        if (s % 50 == 0) {
            double ee = 0.5 * ve * ve + 0.5 * k * (double)xe * xe;
            printf("t=%5.2f euler x=%+.5f E=%.5f  verlet x=%+.5f\n", s * dt, xe, ee, xv);
        }
    }
    printf("euler energy gain %.3e relative\n", (0.5 * ve * ve + 0.5 * k * xe * xe - e_start) / e_start);

    float third = 1.0f / 3.0f;
    double dthird = 1.0 / 3.0;
    /* The float is promoted to double for `==`, so the two values of one third compare unequal. */
    printf("float 1/3 = %.10f, double 1/3 = %.17f, equal %d\n", third, dthird, third == dthird);
    printf("%a %a %e %g\n", third, dthird, (double)third - dthird, 16777217.0f);
    float big = 3.0e38f;
    printf("3e38f*10 = %g, -big*10 = %g, tiny = %g\n", big * 10.0f, -big * 10.0f, 1e-38f / 1e10f);
    /* Casts truncate toward zero: 2, -2, 1000000000 and 0. */
    int truncs[] = { (int)2.9f, (int)-2.9f, (int)(float)1e9, (int)0.5f };
    printf("truncations %d %d %d %d\n", truncs[0], truncs[1], truncs[2], truncs[3]);
    unsigned long ul = (unsigned long)4.0e18f;
    long negl = (long)-1.5e18;
    printf("%lu %ld %.1f %.1f\n", ul, negl, (float)ul, (double)(1UL << 63));
    float sum = 0;
    /* `i` steps by 1000 below 1000000, so the loop adds 0.1f exactly 1000 times. */
    for (int i = 0; i < 1000000; i += 1000) sum += 0.1f;
    printf("1000 x 0.1f = %.6f\n", sum);
    float arr[] = { 3.5f, -1.25f, 7.0f, 0.0f, -0.0f };
    float mx = arr[0];
    /* -0.0 is not greater than 7, so `mx` is 7 and `main` returns 70. */
    for (int i = 1; i < 5; i++) if (arr[i] > mx) mx = arr[i];
    float x = 0;
    sscanf("2.75e1", "%f", &x);
    /* (char)65.7f truncates to 65. */
    printf("max %g, scanned %f, char from float %d\n", mx, x, (char)65.7f);
    return (int)(mx * 10);
}
