// Writes <machine.h> for C programs: every name of the memory map and every
// key code, from the same table as sqasm's predefined names (so the two
// never differ), word access, and then the device helpers of
// guest/libc/include/machine_devices.h. Run by the build.
#include <cinttypes>
#include <cstdio>

#include "tools/sqasm/predefined.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sqcc_machine_header OUT.h\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("/* The machine for C programs, generated from core/memory_map.h. */\n"
               "#ifndef _MACHINE_H\n#define _MACHINE_H\n\n"
               "/* The 64-bit big-endian word at an address (any byte address). */\n"
               "#define machine_word(address) (*(volatile long *)(address))\n\n",
               out);
    for (const PredefinedValue& v : predefined_values())
        std::fprintf(out, "#define %s ((long)%" PRId64 ")\n", v.name, v.value);
    std::fputs("\n/* Key codes of keys without a character of their own. */\n", out);
    for (const PredefinedValue& v : predefined_key_codes())
        std::fprintf(out, "#define %s %" PRId64 "\n", v.name, v.value);
    std::fputs("\n/* The address functions of one argument: an offset from a packet's\n"
               "   address, or a table over a few cores or disks. */\n", out);
    for (const PredefinedFunction& f : predefined_functions()) {
        if (f.arity != 1) continue;
        if (f.high[0] - f.low[0] > 64) {
            std::fprintf(out, "#define %s(n) ((long)(n) + %" PRId64 ")\n", f.name, f.apply(0, 0));
            continue;
        }
        std::fprintf(out, "static const long %s_table[] = {", f.name);
        for (std::int64_t k = f.low[0]; k <= f.high[0]; ++k)
            std::fprintf(out, "%s%" PRId64, k == f.low[0] ? "" : ", ", f.apply(k, 0));
        std::fprintf(out, "};\n#define %s(n) (%s_table[(n) - %" PRId64 "])\n", f.name, f.name, f.low[0]);
    }
    std::fputs("\n#include <machine_devices.h>\n\n#endif\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
