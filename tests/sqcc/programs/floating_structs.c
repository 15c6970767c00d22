/* Doubles and floats inside structs passed and returned by value, qsort on
   floats, a float's bits through a union, <math.h> in a loop, printf's
   widths and flags. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <math.h>
typedef struct { double x, y; } vec;
typedef struct { vec pos, vel; float mass; uint8_t id; } body;
/* Both helpers return a fresh compound literal by value and never change their arguments. */
static vec add(vec a, vec b) { return (vec){ a.x + b.x, a.y + b.y }; }
static vec scale(vec a, double k) { return (vec){ a.x * k, a.y * k }; }
static double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
static int by_mass(const void *a, const void *b) {
    float x = ((const body *)a)->mass, y = ((const body *)b)->mass;
    /* Returns -1, 0 or 1 from two comparisons instead of converting a float difference to int. */
    return (x > y) - (x < y);
}
union bits { float f; uint32_t u; };
int main(void) {
    body bodies[4];
    for (int i = 0; i < 4; i++) {
        /* Masses are 4.0, 2.75, 1.5 and 0.25, and ids 200 to 203. */
        bodies[i] = (body){ .pos = { i, -i * 0.5 }, .vel = { 0.1 * i, 0.2 }, .mass = 4.0f - i * 1.25f, .id = (uint8_t)(i + 200) };
    }
    for (int step = 0; step < 10; step++)
        for (int i = 0; i < 4; i++) bodies[i].pos = add(bodies[i].pos, scale(bodies[i].vel, 0.5));
    /* Ascending mass reverses the order, so id 203 prints first. */
    qsort(bodies, 4, sizeof bodies[0], by_mass);
    for (int i = 0; i < 4; i++)
        printf("%u %.3f %8.4f %-8.2e| %g\n", bodies[i].id, bodies[i].mass, bodies[i].pos.x, bodies[i].pos.y, dot(bodies[i].pos, bodies[i].vel));
    /* Writing f and reading u shows the float's stored bits. */
    union bits b = { .f = -1.5f };
    printf("%08x %a %.10f\n", b.u, b.f, (double)b.f);
    b.u = 0x7f800000u; printf("%f %d\n", b.f, isinf(b.f));
    double acc = 0;
    for (int i = 1; i <= 100; i++) acc += sin(i) / i;
    /* lround rounds halfway cases away from zero, and floor rounds the negative product toward
       minus infinity. */
    printf("%.15g %.6f %ld %lld\n", acc, fabs(-acc), lround(acc * 1000), (long long)floor(-acc * 1e6));
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f|%5.1f|%+.0e", 3.14159, -2.25, 12345.678);
    printf("%s %zu\n", buf, strlen(buf));
    float fa[3] = { 1e-3f, 2.5e10f, -0.0f };
    for (int i = 0; i < 3; i++) printf("%g ", fa[i]);
    /* 2.5e10 / 1e9 is 25; -0.0f == 0.0f is 1 because signed zeros compare equal. */
    printf("\n%d %d\n", (int)(fa[1] / 1e9f), fa[2] == 0.0f);
    return 0;
}
