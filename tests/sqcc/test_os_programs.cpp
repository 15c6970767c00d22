// Program files for sqos (sqasm --relocatable, sqcc --os) loaded the way
// its kernel loads them: a small loader copies the image to a base, adds
// the base to the words the relocation table names and fills in the
// parameter block; a minimal server answers the program's own request
// block; the burst executor runs each program's core on this thread. The
// same C programs must print what gcc's builds print at any base, two at
// once interleaved burst by burst, without touching memory outside their
// regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/memory_map.h"
#include "guest/sqos/program_format.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"
#include "tools/sqasm/assembler.h"
#include "tools/sqasm/program_file.h"
#include "tools/sqasm/program_packing.h"

namespace {

using system_test::read_file;
using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

constexpr std::uint64_t region_bytes = 0x1000000;  // 16 MiB
constexpr std::uint64_t stack_bytes = 0x200000;
constexpr std::int64_t no_such_service = -38;    // ENOSYS: files and the clock are not served here

std::uint64_t file_word(const std::string& file, std::uint64_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<std::uint8_t>(file[at + i]);
    return v;
}

// A program loaded into guest memory, its core's PC and what its requests
// gave.
struct Program {
    std::uint64_t base = 0, pc = 0, request = 0;
    std::vector<std::string> arguments{"prog"};
    std::string out;
    bool exited = false;
    int status = 0;
};

// Checks the file as strictly as the format says, then loads it at base
// with the region [base, base + region_bytes) and the stack's reserve at
// its top. "" when it is loaded, else what is wrong.
std::string load(GuestBuffer& memory, const std::string& file, std::uint64_t base, Program& program) {
    if (file.size() < program_header_bytes) return "shorter than the header";
    auto header = [&](int index) { return file_word(file, 8 * static_cast<std::uint64_t>(index)); };
    if (header(program_header_magic) != static_cast<std::uint64_t>(program_magic)) return "bad magic";
    if (header(program_header_version) != program_format_version) return "bad version";
    std::uint64_t size = header(program_header_image_size), count = header(program_header_relocations),
                  packed = header(program_header_packed_size);
    if (size > region_bytes || packed > file.size() - program_header_bytes) return "sizes do not add up";
    std::vector<std::uint8_t> image;
    std::vector<std::uint64_t> offsets;
    if (!unpack_image(file.substr(program_header_bytes, packed), size, image)) return "a malformed image";
    if (!unpack_relocations(file.substr(program_header_bytes + packed), count, offsets)) return "malformed relocations";
    std::uint64_t entry = header(program_header_entry), request = header(program_header_request),
                  parameters = header(program_header_parameters);
    if (entry >= size || request > size - program_request_bytes || parameters > size - program_parameter_bytes)
        return "a block outside the image";
    std::uint64_t region_end = base + region_bytes, heap_end = region_end - stack_bytes;
    if (size + 8 > heap_end - base) return "no room for the heap";
    std::memcpy(memory.bytes + base, image.data(), size);
    for (std::uint64_t offset : offsets) {
        if (offset > size - 8) return "a relocation outside the image";
        memory.set_word(base + offset, memory.word(base + offset) + static_cast<std::int64_t>(base));
    }
    memory.set_word(base + parameters + program_parameter_region_end, static_cast<std::int64_t>(region_end));
    memory.set_word(base + parameters + program_parameter_heap_end, static_cast<std::int64_t>(heap_end));
    program.base = base;
    program.pc = base + entry;
    program.request = base + request;
    return "";
}

// The arguments request: argv's pointers, then the strings, in the area
// the block offers.
void lay_out_arguments(GuestBuffer& memory, const Program& program, std::uint64_t block) {
    std::uint64_t area = static_cast<std::uint64_t>(memory.word(block + 16));
    std::uint64_t pointer = area, text = area + 8 * (program.arguments.size() + 1);
    for (const std::string& arg : program.arguments) {
        memory.set_word(pointer, static_cast<std::int64_t>(text));
        pointer += 8;
        std::memcpy(memory.bytes + text, arg.c_str(), arg.size() + 1);
        text += arg.size() + 1;
    }
    ASSERT_LE(text, area + static_cast<std::uint64_t>(memory.word(block + 24)));
    memory.set_word(pointer, 0);
    memory.set_word(block, static_cast<std::int64_t>(program.arguments.size()));
    memory.set_word(block + 8, static_cast<std::int64_t>(area));
}

// One look at the program's request word, as sqrun's console takes the
// console's: the request served, its ack cleared, the word cleared, the
// round counted.
void serve(GuestBuffer& memory, Program& program) {
    std::int64_t request = memory.word(program.request);
    if (request != 0) {
        ASSERT_EQ(request & ~std::int64_t{guest_address_mask}, console_request_tag);
        std::uint64_t record = static_cast<std::uint64_t>(request) & guest_address_mask;
        ASSERT_EQ(memory.word(record), 1);
        std::int64_t kind = memory.word(record + 8), operand = memory.word(record + 16);
        if (kind == console_kind_byte) {
            program.out += static_cast<char>(operand & 0xFF);
        } else if (kind == console_kind_string) {
            program.out += reinterpret_cast<const char*>(memory.bytes + operand);
        } else if (kind == console_kind_exit) {
            program.exited = true;
            program.status = static_cast<int>(operand & 0xFF);
        } else if (kind == console_kind_arguments) {
            lay_out_arguments(memory, program, static_cast<std::uint64_t>(operand));
        } else if (kind == console_kind_read) {
            memory.set_word(record + 16, 0);  // no input
        } else {
            ASSERT_TRUE(kind >= console_kind_open && kind <= console_kind_time) << "kind " << kind;
            memory.set_word(record + 16, no_such_service);
        }
        memory.set_word(record, 0);
        memory.set_word(program.request, 0);
    }
    memory.set_word(program.request + 8, memory.word(program.request + 8) + 1);
}

// Runs the programs burst by burst in turn, each with its own PC, until
// every one has asked to exit (its core is then no longer run).
void run(GuestBuffer& memory, std::vector<Program*> programs) {
    constexpr long max_bursts = 40'000'000;
    for (long burst = 0; burst < max_bursts; ++burst) {
        bool running = false;
        for (Program* p : programs) {
            if (p->exited) continue;
            running = true;
            p->pc = run_burst_on<true>(memory.bytes, p->pc);
            serve(memory, *p);
            if (testing::Test::HasFatalFailure()) return;
        }
        if (!running) return;
    }
    FAIL() << "the programs did not exit";
}

// Whether every byte outside the regions is still zero.
bool untouched_outside(const GuestBuffer& memory, const std::vector<std::uint64_t>& bases) {
    std::uint64_t at = 0;
    std::vector<std::uint64_t> sorted = bases;
    std::sort(sorted.begin(), sorted.end());
    sorted.push_back(guest_memory_size);
    for (std::uint64_t base : sorted) {
        const std::uint8_t *from = memory.bytes + at, *to = memory.bytes + base;
        if (std::find_if(from, to, [](std::uint8_t b) { return b != 0; }) != to) return false;
        at = base + region_bytes;
    }
    return true;
}

// The program file sqcc --os makes of the source.
std::string compile(const TempDir& dir, const std::string& source) {
    system_test::ShellOutcome sqcc = shell(dir, "'" SQCC_PATH "' --os -o prog '" + source + "'");
    EXPECT_EQ(sqcc.status, 0) << sqcc.err;
    return read_file(dir / "prog");
}

struct Built {
    std::string file;
    std::string native_out;
    int native_status = 0;
};

// The source built by gcc (and run) and by sqcc --os.
Built build(const TempDir& dir, const std::string& source) {
    Built b;
    system_test::ShellOutcome gcc = shell(dir, "gcc -w -o native '" + source + "' -lm");
    EXPECT_EQ(gcc.status, 0) << gcc.err;
    system_test::ShellOutcome native = shell(dir, "./native");
    b.native_out = native.out;
    b.native_status = native.status;
    b.file = compile(dir, source);
    return b;
}

const char* const same_programs[] = {"recursion", "indirect", "initializers", "library", "real_basic"};

class OsProgram : public testing::TestWithParam<const char*> {};

TEST_P(OsProgram, PrintsAsGccsBuildAtEveryBase) {
    TempDir dir("sqcc_os");
    Built built = build(dir, std::string(SQCC_PROGRAMS_DIR "/") + GetParam() + ".c");
    ASSERT_FALSE(built.file.empty());
    for (std::uint64_t base : {std::uint64_t{0x100000}, std::uint64_t{0x3000000}}) {
        SCOPED_TRACE(base);
        GuestBuffer memory;
        Program program;
        ASSERT_EQ(load(memory, built.file, base, program), "");
        run(memory, {&program});
        EXPECT_EQ(program.out, built.native_out);
        EXPECT_EQ(program.status, built.native_status);
        EXPECT_TRUE(untouched_outside(memory, {base}));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, OsProgram, testing::ValuesIn(same_programs));

// Arguments through the request channel, the heap inside the region (a
// block larger than the region refused, blocks taken and written all over
// until the heap's end), and exit's status. (Not for gcc: its heap has no
// such end.)
const char arguments_and_heap[] = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) printf("%d %s\n", i, argv[i]);
    char *copy = malloc(strlen(argv[argc - 1]) + 1);
    strcpy(copy, argv[argc - 1]);
    printf("%s %s\n", copy, malloc(16L << 20) ? "big" : "refused");
    long total = 0;
    for (char *p; (p = malloc(1 << 20)); total += 1 << 20) memset(p, 0x5A, 1 << 20);
    printf("%ld blocks\n", total >> 20);
    return argc;
}
)";

TEST(OsPrograms, ArgumentsHeapAndExitStatus) {
    TempDir dir("sqcc_os");
    write_file(dir / "args.c", arguments_and_heap);
    std::string file = compile(dir, "args.c");
    ASSERT_FALSE(file.empty());
    GuestBuffer memory;
    Program program;
    program.arguments = {"args", "one", "two words", "last"};
    ASSERT_EQ(load(memory, file, 0x5000000, program), "");
    run(memory, {&program});
    // The heap from the image's end (__sq_heap) to the heap's end, after
    // the copy's block (8 bytes and the size word before it).
    std::string symbols = read_file(dir / "prog.sym");
    std::size_t heap_symbol = symbols.find(" __sq_heap\n");
    ASSERT_NE(heap_symbol, std::string::npos);
    std::uint64_t heap = 0x5000000 + std::stoull(symbols.substr(heap_symbol - 16, 16), nullptr, 16);
    std::uint64_t blocks = (0x5000000 + region_bytes - stack_bytes - heap - 16) / ((1 << 20) + 8);
    EXPECT_EQ(program.out, "1 one\n2 two words\n3 last\nlast refused\n" + std::to_string(blocks) + " blocks\n");
    EXPECT_EQ(program.status, 4);
    EXPECT_TRUE(untouched_outside(memory, {0x5000000}));
}

TEST(OsPrograms, TwoAtOnceInterleaved) {
    TempDir dir("sqcc_os");
    Built first = build(dir, SQCC_PROGRAMS_DIR "/real_basic.c");
    Built second = build(dir, SQCC_PROGRAMS_DIR "/library.c");
    GuestBuffer memory;
    Program a, b;
    ASSERT_EQ(load(memory, first.file, 0x2000000, a), "");
    ASSERT_EQ(load(memory, second.file, 0x800000, b), "");
    run(memory, {&a, &b});
    EXPECT_EQ(a.out, first.native_out);
    EXPECT_EQ(b.out, second.native_out);
    EXPECT_TRUE(untouched_outside(memory, {0x800000, 0x2000000}));
}

// Devices of the whole machine are not a program's.
TEST(OsPrograms, CoreStartIsRefused) {
    TempDir dir("sqcc_os");
    write_file(dir / "cores.c", "#include <machine.h>\nvoid f(void) {}\nint main(void) { return core_start(1, f); }\n");
    system_test::ShellOutcome sqcc = shell(dir, "'" SQCC_PATH "' --os -o prog cores.c");
    EXPECT_EQ(sqcc.status, 1);
    EXPECT_NE(sqcc.err.find("core_start"), std::string::npos) << sqcc.err;
}

// sqasm --relocatable: the table names exactly the words that hold
// addresses (labels, label + n, $, pooled addresses, an instruction's
// default next address), not numbers, label differences or the machine's
// own addresses.
TEST(RelocatableAssembly, TableNamesTheAddressWords) {
    const char source[] = R"(
__program_entry:
start:  subleq a, b                     ; 0 8 16
        subleq =5, b, start             ; 24 32 40
        subleq console_request_word, core_state_word(1), 0
table:  .word start, table + 16, end - start, -8, $, =table   ; 72 ...
        .byte end - table
        .space 7
__program_request: .word 0, 0           ; 128
__program_parameters: .word 0, 0        ; 144
.equ moved, table + 8
a:      .word moved, moved - table      ; 160
b:      .word 0
end:                                    ; the pool: =5, =table
)";
    AssemblyOptions options;
    options.relocatable = true;
    Assembly assembly = assemble_source(source, "t.sq", options);
    ASSERT_TRUE(assembly.ok) << (assembly.errors.empty() ? "" : assembly.errors[0]);
    ASSERT_EQ(assembly.image.size(), 200u);
    EXPECT_EQ(assembly.relocations, (std::vector<std::uint64_t>{0, 8, 16, 24, 32, 40, 72, 80, 104, 112, 160, 192}));

    std::string file, error;
    ASSERT_TRUE(make_program_file(assembly, file, error)) << error;
    GuestBuffer memory;
    Program program;
    constexpr std::uint64_t base = 0x40000;
    ASSERT_EQ(load(memory, file, base, program), "");
    EXPECT_EQ(program.request, base + 128);
    EXPECT_EQ(file_word(file, 8 * program_header_parameters), 144u);
    struct Word {
        std::uint64_t at;
        std::int64_t value;
    };
    for (Word w : {Word{0, base + 160}, Word{16, base + 24}, Word{24, base + 184}, Word{48, console_request_word},
                   Word{56, core_state_word(1)}, Word{64, 0}, Word{80, base + 88}, Word{88, 184}, Word{96, -8},
                   Word{104, base + 104}, Word{112, base + 192}, Word{160, base + 80}, Word{168, 8},
                   Word{184, 5}, Word{192, base + 72}})
        EXPECT_EQ(memory.word(base + w.at), w.value) << "offset " << w.at;
    EXPECT_EQ(memory.bytes[base + 120], 112);
}

// Values that no load address could be added to, and sizes that would move
// with the program, each an error at its line; the same lines assemble as
// boot images.
TEST(RelocatableAssembly, ValuesThatCannotMoveAreErrors) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {".word a + b", "value cannot be relocated: neither a number nor an address in the program (it counts the load address 2 times)"},
        {".word -a", "(it counts the load address -1 times)"},
        {".word a * 2", "value cannot be relocated"},
        {".word a & 7", "value cannot be relocated"},
        {".word core_state_word(a + 1)", "value cannot be relocated"},
        {"subleq =a + b, a", "value cannot be relocated"},
        {"subleq a, b, a + a", "value cannot be relocated"},
        {".byte a", "'.byte' needs a number in a relocatable program"},
        {".space a", "'.space' needs a number in a relocatable program"},
        {".rept b\n.endr", "'.rept' needs a number in a relocatable program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string source = std::string("a: .word 1\nb: .word 2\n") + c.line +
                             "\n__program_request: .word 0, 0\n__program_parameters: .word 0, 0\n";
        AssemblyOptions options;
        options.relocatable = true;
        Assembly assembly = assemble_source(source, "t.sq", options);
        ASSERT_EQ(assembly.errors.size(), 1u);
        EXPECT_EQ(assembly.errors[0].rfind("t.sq:3: ", 0), 0u) << assembly.errors[0];
        EXPECT_NE(assembly.errors[0].find(c.message), std::string::npos) << assembly.errors[0];
        EXPECT_TRUE(assemble_source(source, "t.sq").ok);
    }
}

// A program written in assembly with the library's std_request, its data
// before its entry point, run at a base.
TEST(RelocatableAssembly, RequestsThroughTheLibrary) {
    const char source[] = R"(.include "std.sq"
text:   .asciz "moved "
        .align 8
__program_entry:
        std_request @text, __program_request
        std_request @byte, __program_request
        std_request @exit, __program_request
@stop:  jump @stop
@text:  .word 1, console_kind_string, text, 0, 0, 0
@byte:  .word 1, console_kind_byte, '!', 0, 0, 0
@exit:  .word 1, console_kind_exit, 7, 0, 0, 0
        std_data 0
__program_request: .word 0, 0
__program_parameters: .word 0, 0
)";
    AssemblyOptions options;
    options.relocatable = true;
    Assembly assembly = assemble_source(source, "t.sq", options);
    ASSERT_TRUE(assembly.ok) << (assembly.errors.empty() ? "" : assembly.errors[0]);
    EXPECT_TRUE(assembly.warnings.empty()) << assembly.warnings[0];
    std::string file, error;
    ASSERT_TRUE(make_program_file(assembly, file, error)) << error;
    EXPECT_EQ(file_word(file, 8 * program_header_entry), 8u);
    GuestBuffer memory;
    Program program;
    ASSERT_EQ(load(memory, file, 0x123458, program), "");
    run(memory, {&program});
    EXPECT_EQ(program.out, "moved !");
    EXPECT_EQ(program.status, 7);
}

TEST(RelocatableAssembly, ProgramFileNeedsItsBlocks) {
    AssemblyOptions options;
    options.relocatable = true;
    std::string file, error;
    Assembly no_request = assemble_source("__program_parameters: .word 0, 0\n", "t.sq", options);
    ASSERT_TRUE(no_request.ok);
    EXPECT_FALSE(make_program_file(no_request, file, error));
    EXPECT_EQ(error, "no label '__program_request' (a program file needs it)");
    Assembly short_block = assemble_source("__program_parameters: .word 0, 0\n__program_request: .word 0\n", "t.sq",
                                           options);
    ASSERT_TRUE(short_block.ok);
    EXPECT_FALSE(make_program_file(short_block, file, error));
    EXPECT_EQ(error, "'__program_request' must have 16 bytes of the image from it");
}

}  // namespace

// Packed images and relocations come back as they went in, for the shapes
// compiled programs have (zero runs, repeats, bytes that do not repeat),
// and a malformed packing is refused rather than read past its end.
TEST(ProgramPacking, RoundTripsAndRefusesMalformedInput) {
    std::vector<std::vector<std::uint8_t>> images;
    images.push_back({});
    images.push_back({7});
    images.push_back(std::vector<std::uint8_t>(100000, 0));
    std::vector<std::uint8_t> mixed;
    std::uint32_t seed = 12345;
    for (int k = 0; k < 70000; ++k) {
        seed = seed * 1103515245 + 12345;
        int shape = (k / 997) % 3;
        mixed.push_back(shape == 0 ? static_cast<std::uint8_t>(seed >> 24) : shape == 1 ? 0 : static_cast<std::uint8_t>(k % 24));
    }
    images.push_back(mixed);
    for (const auto& image : images) {
        std::string packed = pack_image(image);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(unpack_image(packed, image.size(), back)) << image.size();
        EXPECT_EQ(back, image);
        if (image.size() == 100000) {
            EXPECT_LT(packed.size(), 3000u);
        }
        if (!image.empty()) {
            EXPECT_FALSE(unpack_image(packed, image.size() - 1, back));
            EXPECT_FALSE(unpack_image(packed, image.size() + 1, back));
        }
    }
    std::vector<std::uint8_t> back;
    EXPECT_FALSE(unpack_image(std::string("\x80\x00\x01", 3), 3, back));  // a copy before the start
    EXPECT_FALSE(unpack_image(std::string("\x05\x01", 2), 6, back));      // literals cut short

    std::vector<std::uint64_t> offsets{0, 8, 100, 108, 70000, 1u << 30};
    std::string relocations = pack_relocations(offsets);
    std::vector<std::uint64_t> read;
    ASSERT_TRUE(unpack_relocations(relocations, offsets.size(), read));
    EXPECT_EQ(read, offsets);
    EXPECT_FALSE(unpack_relocations(relocations, offsets.size() - 1, read));  // bytes left over
    EXPECT_FALSE(unpack_relocations(relocations, offsets.size() + 1, read));  // too few
}
