/* A small ASCII ray tracer: spheres and a plane, Lambert and Phong shading,
   shadows and one reflection, in doubles with <math.h>. */
#include <stdio.h>
#include <math.h>

typedef struct { double x, y, z; } vec;

static vec v(double x, double y, double z) { vec r = { x, y, z }; return r; }
static vec add(vec a, vec b) { return v(a.x + b.x, a.y + b.y, a.z + b.z); }
static vec sub(vec a, vec b) { return v(a.x - b.x, a.y - b.y, a.z - b.z); }
static vec scale(vec a, double s) { return v(a.x * s, a.y * s, a.z * s); }
static double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static vec norm(vec a) { return scale(a, 1.0 / sqrt(dot(a, a))); }

struct sphere { vec c; double r; double refl; };

static const struct sphere spheres[] = {
    { { 0, -0.2, 3 }, 1.0, 0.3 },
    { { 1.6, 0.4, 4.5 }, 0.8, 0.0 },
    { { -1.8, 0.1, 4 }, 0.7, 0.6 },
};
#define NS (int)(sizeof spheres / sizeof spheres[0])
static const double floor_y = -1.2;

/* Assumes `d` has unit length, so the quadratic reduces to t = -b ± sqrt(b² - c). It returns the
   nearer root beyond 1e-6, otherwise the farther one (when the origin is inside the sphere),
   otherwise -1. The epsilon stops a ray that starts on a surface from hitting that same surface. */
static double hit_sphere(const struct sphere *s, vec o, vec d)
{
    vec oc = sub(o, s->c);
    double b = dot(oc, d), c = dot(oc, oc) - s->r * s->r;
    double disc = b * b - c;
    if (disc < 0) return -1;
    double sq = sqrt(disc);
    double t = -b - sq;
    if (t > 1e-6) return t;
    t = -b + sq;
    return t > 1e-6 ? t : -1;
}

/* Finds the nearest positive hit among the spheres and the floor plane, which is tried only for
   rays heading down. `id` is NS for the floor and -1 on a miss. The floor's normal points straight
   up; a sphere's normal runs from its centre to the hit point. */
static int trace(vec o, vec d, double *t_out, vec *n_out, int *id)
{
    double best = 1e30;
    *id = -1;
    for (int i = 0; i < NS; i++) {
        double t = hit_sphere(&spheres[i], o, d);
        if (t > 0 && t < best) {
            best = t;
            *id = i;
        }
    }
    if (d.y < 0) {
        double t = (floor_y - o.y) / d.y;
        if (t > 0 && t < best) {
            best = t;
            *id = NS;
        }
    }
    if (*id < 0) return 0;
    vec p = add(o, scale(d, best));
    *n_out = *id == NS ? v(0, 1, 0) : norm(sub(p, spheres[*id].c));
    *t_out = best;
    return 1;
}

static double shade(vec o, vec d, int depth)
{
    double t;
    vec n;
    int id;
    /* A miss gives a faint sky gradient that brightens with the ray's upward component. */
    if (!trace(o, d, &t, &n, &id))
        return 0.1 + 0.1 * d.y;
    vec p = add(o, scale(d, t));
    vec light = norm(v(-1, 2, -1.5));
    double diffuse = fmax(0.0, dot(n, light));
    double t2;
    vec n2;
    int id2;
    /* The shadow ray starts just off the surface along the normal. A hit in any direction toward
       the light, at any distance, cuts the diffuse term to 30%. */
    if (trace(add(p, scale(n, 1e-4)), light, &t2, &n2, &id2))
        diffuse *= 0.3;
    vec r = sub(d, scale(n, 2 * dot(d, n)));
    double specular = pow(fmax(0.0, dot(r, light)), 20);
    /* Floor checkerboard from the parity of floor(x) + floor(z). Example: x = 0.5, z = -0.5 gives
       0 + (-1) = -1, whose low bit is 1, so the brightness is 0.9. */
    double base = id == NS ? (((int)floor(p.x) + (int)floor(p.z)) & 1 ? 0.9 : 0.4) : 0.8;
    double col = 0.05 + base * diffuse + 0.5 * specular;
    /* At most one reflection bounce, and only for spheres, blended in by the sphere's `refl`. */
    if (depth < 1 && id < NS && spheres[id].refl > 0)
        col = col * (1 - spheres[id].refl) + spheres[id].refl * shade(add(p, scale(n, 1e-4)), r, depth + 1);
    return col;
}

int main(void)
{
    const char *ramp = " .,:;-=+*#%@";
    const int W = 72, H = 30;
    double sum = 0;
    int hist[12] = { 0 };
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            /* Maps columns to u in [-1.6, 1.6) and rows to w from 0.9 at the top down toward -0.9.
               Rays start at z = -1 and look along +z, with 1.5 as the focal distance. */
            double u = (x - W / 2.0) / (W / 2.0) * 1.6;
            double w = -(y - H / 2.0) / (H / 2.0) * 0.9;
            double c = shade(v(0, 0, -1), norm(v(u, w, 1.5)), 0);
            c = fmin(1.0, fmax(0.0, c));
            /* Because c is clamped to [0, 1], k ranges over 0 to 11 and indexes both the
               12-character ramp and `hist`. */
            int k = (int)lround(c * 11);
            hist[k]++;
            sum += c;
            putchar(ramp[k]);
        }
        putchar('\n');
    }
    printf("mean brightness %.5f\n", sum / (W * H));
    for (int k = 0; k < 12; k++) printf("%d%c", hist[k], k == 11 ? '\n' : ' ');
    printf("sqrt(2)=%.15f exp(1)=%.15f atan2(1,1)*4=%.15f log10(2)=%.15f\n", sqrt(2.0), exp(1.0), atan2(1, 1) * 4, log10(2.0));
    printf("sin(0.5)=%.15f cos(0.5)=%.15f fabs(-3)=%g hypot(3,4)=%g\n", sin(0.5), cos(0.5), fabs(-3.0), hypot(3, 4));
    return 0;
}
