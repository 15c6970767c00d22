// The speed of sqcc's code: four C kernels (a counting loop, a sieve, a
// string copy, a recursive call) beside hand-written equivalents in the
// macro library, each the same algorithm. For both: the exact number of
// SUBLEQ instructions per iteration (from the sequential reference, as the
// difference between a small and a larger run, so start-up drops out) and
// the time per iteration on engine64's translated executor, all in one
// run. Then floating point, which has no hand-written counterpart: a
// Mandelbrot kernel in doubles, and the instructions one operation costs
// (a loop doing it N times, less the same loop without it, over N). Not a
// test: it prints figures and ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/reference_executor.h"
#include "core/translator/translator.h"
#include "tests/support/guest_buffer.h"
#include "tools/sqcc/compiler.h"

namespace {

// Each timed image runs this many times and the median is reported, so with an odd count the
// figure is always one of the measured runs.
constexpr int rounds = 5;

// Each program stores its answer in `result`, then sets `done` and spins.
struct Kernel {
    // Shown in error messages and matched against the optional command-line filter in main.
    const char* name;
    // Held as a std::string because the floating-point kernel's source is assembled at start-up
    // from the host-compiled text.
    std::string c_source;     // N from -D
    // A null pointer here makes main print dashes for the hand-written columns and skip their
    // measurement.
    const char* hand_source;  // N from .equ; none for floating point
    // Both runs are counted instruction by instruction on the sequential reference, so they are
    // kept small; only their difference matters.
    long small, large;        // sizes of the two counting runs
    long timed;               // size of the timed run
    // Loop iterations a run of size n performs. per_iteration divides the instruction difference
    // by it, and main divides the timed seconds by it.
    double (*iterations)(long n);
    // The value the guest must leave in `result` for size n; every counted and timed run is
    // checked against it.
    long (*expected)(long n);
};

const char count_c[] = R"(long result, done;
long count(long n) {
    long sum = 0;
    for (long i = 0; i < n; i++) sum += i;
    return sum;
}
int main(void) {
    result = count(N);
    done = 1;
    for (;;) {}
}
)";

// Each iteration is the three macros add, inc and jlt, so the per-iteration figure covers exactly
// those macros' expansions.
const char count_sq[] = R"(.include "std.sq"
start:
    clear sum
    clear i
    jump test
loop:
    add i, sum
    inc i
test:
    jlt i, n, loop
    move sum, result
    set done, 1
    halt
    std_data 0x100000
n: .word N
i: .word 0
sum: .word 0
result: .word 0
done: .word 0
)";

// `composite` has static storage, so it starts zeroed, just as the host's std::vector<bool> does
// in sieve_iterations.
const char sieve_c[] = R"(long result, done;
static long composite[N + 1];
long sieve(long n) {
    long primes = 0;
    for (long i = 2; i <= n; i++) {
        if (composite[i]) continue;
        primes++;
        for (long j = i + i; j <= n; j += i) composite[j] = 1;
    }
    return primes;
}
int main(void) {
    result = sieve(N);
    done = 1;
    for (;;) {}
}
)";

// Entries are 8-byte words, so entry i lives at composite + 8 * i. The address is rebuilt in both
// loops before each load or store.
const char sieve_sq[] = R"(.include "std.sq"
start:
    clear primes
    set i, 2
outer:
    jgt i, n, finished
    move i, p                   ; p = composite + 8 * i
    shl p, 3
    addi composite, p
    load p, flag
    jnz flag, next
    inc primes
    move i, j
    add i, j
inner:
    jgt j, n, next
    move j, p
    shl p, 3
    addi composite, p
    store =1, p
    add i, j
    jump inner
next:
    inc i
    jump outer
finished:
    move primes, result
    set done, 1
    halt
    std_data 0x100000
n: .word N
i: .word 0
j: .word 0
p: .word 0
flag: .word 0
primes: .word 0
result: .word 0
done: .word 0
composite:
    .space 8 * (N + 1)
)";

// 63 letters and the zero byte, copied N times.
const char copy_c[] = R"(long result, done;
char from[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+";
char to[64];
void copy(char *d, const char *s) {
    while ((*d++ = *s++)) {}
}
int main(void) {
    for (long k = 0; k < N; k++) copy(to, from);
    result = to[62];
    done = 1;
    for (;;) {}
}
)";

// A pass ends only after the zero byte has been copied and tested, so all 64 bytes of `from` are
// moved each time, matching the kernel's 64 * n iterations.
const char copy_sq[] = R"(.include "std.sq"
start:
    set k, N
again:
    set s, from
    set d, to
copy:
    move s, p                   ; c = word(s - 7) - 256 * word(s - 8)
    addi -8, p
    load p, high
    shl high, 8
    inc p
    load p, c
    sub high, c
    move d, p                   ; word(d - 7) = 256 * word(d - 8) + c
    addi -8, p
    load p, high
    shl high, 8
    add c, high
    inc p
    store high, p
    inc s
    inc d
    jnz c, copy
    dec k
    jnz k, again
    set p, to + 62 - 7          ; result = the byte at to + 62
    load p, result
    dec p
    load p, high
    shl high, 8
    sub high, result
    set done, 1
    halt
    std_data 0x100000
k: .word 0
s: .word 0
d: .word 0
p: .word 0
c: .word 0
high: .word 0
result: .word 0
done: .word 0
from:
    .asciz "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+"
to:
    .space 64
)";

const char fib_c[] = R"(long result, done;
long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void) {
    result = fib(N);
    done = 1;
    for (;;) {}
}
)";

// The callee clobbers n, so it is pushed around the first call and popped back. subleq two, n then
// takes 2 from it for the second call, and r from the first call waits on the stack until t
// receives it.
const char fib_sq[] = R"(.include "std.sq"
start:
    set n, N
    call fib
    move r, result
    set done, 1
    halt
fib:                            ; r = fib(n); n is lost
    jlt n, two, small
    push n
    dec n
    call fib
    pop n
    push r
    subleq two, n
    call fib
    pop t
    add t, r
    ret
small:
    move n, r
    ret
    std_data 0x100000
two: .word 2
n: .word 0
r: .word 0
t: .word 0
result: .word 0
done: .word 0
)";

// Host oracle for the fib kernel's result. It also feeds the call count: fib(n) makes 2 * fib(n +
// 1) - 1 calls, so n = 2 gives 2 * 2 - 1 = 3 (fib(2), fib(1), fib(0)).
long fibonacci(long n) { return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2); }

// Loop iterations of both sieve loops.
double sieve_iterations(long n) {
    // std::vector<bool> starts all false, matching the guest's zeroed static array.
    std::vector<bool> composite(static_cast<std::size_t>(n) + 1);
    double steps = 0;
    for (long i = 2; i <= n; ++i) {
        // One step for every outer i, composite or not. For n = 10 the outer loop gives 9 steps
        // and the inner loops 4 + 2 + 1 more, 16 in all.
        ++steps;
        if (composite[static_cast<std::size_t>(i)]) continue;
        for (long j = i + i; j <= n; j += i) composite[static_cast<std::size_t>(j)] = true, ++steps;
    }
    return steps;
}

// Expected `result` of the sieve kernel; for n = 10 it is 4 (2, 3, 5, 7).
long prime_count(long n) {
    std::vector<bool> composite(static_cast<std::size_t>(n) + 1);
    long primes = 0;
    for (long i = 2; i <= n; ++i) {
        if (composite[static_cast<std::size_t>(i)]) continue;
        ++primes;
        for (long j = i + i; j <= n; j += i) composite[static_cast<std::size_t>(j)] = true;
    }
    return primes;
}

// The floating-point kernel's text is compiled by the host's compiler here,
// which makes it the oracle, and given to sqcc as a string. It returns the
// number of z -> z^2 + c steps over an n by n grid of c, at most 50 a point.
#define HOST_AND_GUEST(text, ...) \
    __VA_ARGS__                   \
    const char text[] = #__VA_ARGS__;
// The same tokens become both a host function and, by stringizing, the guest's source text, so the
// oracle and the benchmarked code cannot drift apart.
HOST_AND_GUEST(mandelbrot_text, long mandelbrot(long n) {
    long steps = 0;
    for (long py = 0; py < n; py++)
        for (long px = 0; px < n; px++) {
            // px in [0, n) maps c's real part to [-2, 0.5) and py maps the imaginary part to
            // [-1.25, 1.25).
            double cr = -2.0 + 2.5 * (double)px / (double)n, ci = -1.25 + 2.5 * (double)py / (double)n;
            double zr = 0.0, zi = 0.0;
            for (long k = 0; k < 50; k++) {
                double rr = zr * zr, ii = zi * zi;
                // The escape test comes before the update and before steps++, so a point that
                // escapes after k updates adds exactly k.
                if (rr + ii > 4.0) break;
                // zi is computed before zr is overwritten because it needs the old zr. Swapping
                // these two lines would change every result.
                zi = (zr + zr) * zi + ci;
                zr = rr - ii + cr;
                steps++;
            }
        }
    return steps;
})
#undef HOST_AND_GUEST

const std::string mandelbrot_c = std::string("long result, done;\n") + mandelbrot_text + R"(
int main(void) {
    result = mandelbrot(N);
    done = 1;
    for (;;) {}
}
)";

// For the counting loop the expected result is n(n - 1) / 2, e.g. 499500 for n = 1000. The string
// copy always ends with to[62], the '+'. For fib, the iteration difference between sizes 18 and 10
// is 2 * (4181 - 89) = 8184 calls.
const Kernel kernels[] = {
    {"counting loop", count_c, count_sq, 1000, 21000, 3000000, [](long n) { return double(n); },
     [](long n) { return n * (n - 1) / 2; }},
    {"sieve", sieve_c, sieve_sq, 1000, 11000, 400000, sieve_iterations, prime_count},
    {"string copy (bytes)", copy_c, copy_sq, 10, 110, 5000, [](long n) { return 64.0 * double(n); },
     [](long) { return long{'+'}; }},
    {"fib (calls)", fib_c, fib_sq, 10, 18, 25, [](long n) { return 2.0 * double(fibonacci(n + 1)) - 1; },
     fibonacci},
    {"mandelbrot (steps)", mandelbrot_c, nullptr, 4, 12, 24, [](long n) { return double(mandelbrot(n)); },
     mandelbrot},
};

// The addresses of `result` and `done`, looked up once per build so the run loops only read
// memory.
struct Image {
    Assembly assembly;
    std::uint64_t result = 0, done = 0;
};

// Linear scan over the symbol table. A missing name ends the whole program with status 1 rather
// than returning a value.
std::uint64_t symbol(const Assembly& assembly, const std::string& name) {
    for (const AssembledSymbol& s : assembly.symbols)
        if (s.name == name) return static_cast<std::uint64_t>(s.value);
    std::fprintf(stderr, "bench_sqcc: no symbol %s\n", name.c_str());
    std::exit(1);
}

// Every build overwrites the same kernel.c in dir, so builds must not overlap; main calls them one
// at a time.
Image compiled(const char* name, const std::string& source, long n, const std::filesystem::path& dir) {
    std::filesystem::path file = dir / "kernel.c";
    std::ofstream(file) << source;
    CompileOptions options;
    // The size enters as a -D define, so each size is a separate compilation.
    options.defines.push_back("N=" + std::to_string(n));
    Compilation c = compile_c({file.string()}, options);
    if (!c.ok) {
        std::fprintf(stderr, "bench_sqcc: %s does not compile:\n%s", name, c.messages.c_str());
        std::exit(1);
    }
    Image image{c.assembly};
    image.result = symbol(image.assembly, "result");
    image.done = symbol(image.assembly, "done");
    return image;
}

Image c_image(const Kernel& k, long n, const std::filesystem::path& dir) { return compiled(k.name, k.c_source, n, dir); }

Image hand_image(const Kernel& k, long n) {
    // The .equ line is put ahead of the source so N is defined before any line that uses it.
    std::string source = ".equ N, " + std::to_string(n) + "\n" + k.hand_source;
    Image image{assemble_source(source, "kernel.sq", AssemblyOptions{})};
    if (!image.assembly.ok) {
        for (const std::string& e : image.assembly.errors) std::fprintf(stderr, "%s\n", e.c_str());
        std::exit(1);
    }
    image.result = symbol(image.assembly, "result");
    image.done = symbol(image.assembly, "done");
    return image;
}

// The image is copied to guest address 0. Both run loops start at pc 0, so execution begins at the
// image's first byte.
void load(GuestBuffer& memory, const Image& image) {
    std::memcpy(memory.bytes, image.assembly.image.data(), image.assembly.image.size());
}

void check(const Kernel& k, const char* which, const GuestBuffer& memory, const Image& image, long n) {
    // Runs the host oracle again for n. For fib and mandelbrot this repeats the full computation
    // on the host.
    if (memory.word(image.result) != k.expected(n)) {
        std::fprintf(stderr, "bench_sqcc: %s (%s, N = %ld) gave %lld, not %ld\n", k.name, which, n,
                     static_cast<long long>(memory.word(image.result)), k.expected(n));
        std::exit(1);
    }
}

// Instructions until the program sets `done`, one at a time.
std::uint64_t run_counting(GuestBuffer& memory, const Image& image) {
    load(memory, image);
    std::uint64_t pc = 0, executed = 0;
    // `done` is polled after every single instruction, so the count stops right after the
    // instruction that stores to it and never includes the final spin loop.
    while (memory.word(image.done) == 0) {
        pc = reference_detail::step<true>(memory.bytes, pc, false).next;
        ++executed;
    }
    return executed;
}

std::uint64_t count_instructions(const Kernel& k, const char* which, const Image& image, long n) {
    // A fresh GuestBuffer per count, so nothing left by the small run can affect the large one.
    GuestBuffer memory;
    std::uint64_t executed = run_counting(memory, image);
    check(k, which, memory, image, n);
    return executed;
}

double per_iteration(const Kernel& k, const char* which, Image (*build)(const Kernel&, long, const std::filesystem::path&),
                     const std::filesystem::path& dir) {
    std::uint64_t a = count_instructions(k, which, build(k, k.small, dir), k.small);
    std::uint64_t b = count_instructions(k, which, build(k, k.large, dir), k.large);
    // Start-up and the code after the loop are the same for both sizes, so they cancel in b - a.
    // For the counting loop a difference of 60000 over 21000 - 1000 iterations would give 3.0.
    return double(b - a) / (k.iterations(k.large) - k.iterations(k.small));
}

// Seconds on the translated executor until the program sets `done`.
double time_translated(const Kernel& k, const char* which, const Image& image, long n) {
    GuestBuffer memory;
    load(memory, image);
    TranslationCache cache{};
    open_translation_cache(cache, default_translation_cache_bytes);
    restart_translation(cache);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t pc = 0;
    while (memory.word(image.done) == 0) pc = translated_burst(cache, memory.bytes, pc);
    // The span covers only the burst loop; opening the cache and loading the image are outside it.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close_translation_cache(cache);
    check(k, which, memory, image, n);
    return seconds;
}

// Takes its argument by value so the caller's samples stay unsorted. For an even count it returns
// the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One floating-point operation, OPERATION, N times on operands made first.
// Doubles have random signs and significands and exponents in [-16, 15];
// the square roots take their magnitudes. Floats are the doubles rounded;
// the float square root routine is also called directly, on its bits.
const char operations_c[] = R"(#include <math.h>
#include <stdio.h>
long result, done;
unsigned long __sq_fsqrt(unsigned long a);
double x[N], y[N], ax[N], sink;
float fx[N], fy[N], afx[N], fsink;
unsigned long xbits[N], fbits[N], bits;
char text[32];
unsigned long seed = 1;
unsigned long next(void) {
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed >> 11;
}
unsigned long magnitude(void) { return next() % 0x10000000000000UL + (next() % 32 + 1007) * 0x10000000000000UL; }
double with_sign(unsigned long b) { return next() % 2 ? -*(double *)&b : *(double *)&b; }
int main(void) {
    for (long i = 0; i < N; i++) {
        xbits[i] = magnitude();
        x[i] = with_sign(xbits[i]);
        ax[i] = *(double *)&xbits[i];
        y[i] = with_sign(magnitude());
        fx[i] = (float)x[i];
        afx[i] = (float)ax[i];
        fy[i] = (float)y[i];
        fbits[i] = next() % 0x800000 + (next() % 32 + 111) * 0x800000;
    }
    for (long i = 0; i < N; i++) {
        OPERATION;
    }
    done = 1;
    for (;;) {}
}
)";

// The statement, and the same without the operation.
struct Operation {
    const char* name;
    // Pasted as the OPERATION macro into the loop of operations_c.
    const char* statement;
    // Keeps the same array load and store as the statement but leaves out the operation, so their
    // difference is the operation alone. Several entries share one baseline text.
    const char* baseline;
};

const Operation operations[] = {
    {"double add", "sink = x[i] + y[i]", "sink = x[i]"},
    {"double multiply", "sink = x[i] * y[i]", "sink = x[i]"},
    {"double divide", "sink = x[i] / y[i]", "sink = x[i]"},
    {"double sqrt", "sink = sqrt(ax[i])", "sink = ax[i]"},
    {"snprintf %.17g", "snprintf(text, sizeof text, \"%.17g\", x[i])", "sink = x[i]"},
    {"float add", "fsink = fx[i] + fy[i]", "fsink = fx[i]"},
    {"float multiply", "fsink = fx[i] * fy[i]", "fsink = fx[i]"},
    {"float divide", "fsink = fx[i] / fy[i]", "fsink = fx[i]"},
    {"float sqrtf", "fsink = sqrtf(afx[i])", "fsink = afx[i]"},
    {"float __sq_fsqrt", "bits = __sq_fsqrt(fbits[i])", "bits = fbits[i]"},
};
// Used both as N in the guest's arrays and as the divisor of each operation's count.
constexpr long operation_count = 200;

std::uint64_t operation_loop(const char* name, const char* statement, const std::filesystem::path& dir) {
    // The define is put before the #include lines so OPERATION is known when the loop is reached.
    // No result is checked here; only the instruction count is used.
    std::string source = std::string("#define OPERATION ") + statement + "\n" + operations_c;
    GuestBuffer memory;
    return run_counting(memory, compiled(name, source, operation_count, dir));
}

// These two adapters share one signature so per_iteration can build either kind of image; the
// hand-written one ignores the directory.
Image build_c(const Kernel& k, long n, const std::filesystem::path& dir) { return c_image(k, n, dir); }
Image build_hand(const Kernel& k, long n, const std::filesystem::path&) { return hand_image(k, n); }

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each row appear as soon as it is printed, even when stdout is a pipe,
    // since a row can take long to compute.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The process id in the directory name keeps two concurrent runs from overwriting each other's
    // kernel.c.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-sqcc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("instructions per iteration (exact); ns per iteration on the translated executor, medians of %d runs\n",
                rounds);
    std::printf("%-22s %10s %10s %7s %10s %10s %7s\n", "kernel", "C instr", "hand", "C/hand", "C ns", "hand ns",
                "C/hand");
    for (const Kernel& k : kernels) {
        // An optional first argument keeps only rows whose name contains it, e.g. "fib" or
        // "float".
        if (argc > 1 && !std::strstr(k.name, argv[1])) continue;
        double c_count = per_iteration(k, "C", build_c, dir);
        Image c = c_image(k, k.timed, dir);
        std::vector<double> c_times;
        for (int r = 0; r < rounds; ++r) c_times.push_back(time_translated(k, "C", c, k.timed));
        double iterations = k.iterations(k.timed);
        // Median seconds over iterations at the timed size, converted to nanoseconds.
        double c_ns = median(c_times) / iterations * 1e9;
        if (!k.hand_source) {
            std::printf("%-22s %10.1f %10s %7s %10.2f %10s %7s\n", k.name, c_count, "-", "-", c_ns, "-", "-");
            continue;
        }
        double hand_count = per_iteration(k, "hand-written", build_hand, dir);
        Image hand = hand_image(k, k.timed);
        std::vector<double> hand_times;
        for (int r = 0; r < rounds; ++r) hand_times.push_back(time_translated(k, "hand-written", hand, k.timed));
        double hand_ns = median(hand_times) / iterations * 1e9;
        std::printf("%-22s %10.1f %10.1f %7.2f %10.2f %10.2f %7.2f\n", k.name, c_count, hand_count,
                    c_count / hand_count, c_ns, hand_ns, c_ns / hand_ns);
    }
    std::printf("\ninstructions per floating-point operation (exact), on %ld random operands\n", operation_count);
    std::printf("%-22s %10s\n", "operation", "instr");
    // Baseline counts are cached by statement text, so a baseline shared by several operations is
    // compiled and counted only once.
    std::map<std::string, std::uint64_t> without;
    for (const Operation& op : operations) {
        if (argc > 1 && !std::strstr(op.name, argv[1])) continue;
        if (!without.count(op.baseline)) without[op.baseline] = operation_loop(op.name, op.baseline, dir);
        double with = double(operation_loop(op.name, op.statement, dir));
        // The loop without the operation is taken off the loop with it, and the difference is
        // spread over the 200 operations.
        std::printf("%-22s %10.1f\n", op.name, (with - double(without[op.baseline])) / operation_count);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
