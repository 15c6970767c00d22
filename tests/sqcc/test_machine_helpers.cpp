// The device helpers of <machine.h>, run by sqrun on engine64's machine:
// disks on real files in the run directory, the guest clock, cores started
// on C functions, the sample registers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

using system_test::read_file;
using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

// Runs the C program in dir/run (the run directory, kept between runs).
system_test::ShellOutcome run_c(const TempDir& dir, const std::string& name, const std::string& source) {
    // Relative paths: the source goes in dir, and sqrun, started in dir, uses dir/run as the run
    // directory, so files there outlive each run.
    write_file(dir / name, source);
    return shell(dir, "'" SQRUN_PATH "' --timeout 60 --dir run " + name);
}

TEST(MachineHelpers, DiskBytesSurviveTheRunAndTheEndOfTheFileHolds) {
    TempDir dir("sqcc-machine");
    // The disk file must exist before the run, and its 64 bytes give positions 0 to 63.
    std::filesystem::create_directory(dir / "run");
    write_file(dir / "run" / "disk1.bin", std::string(64, '\0'));
    auto written = run_c(dir, "write.c", R"(#include <machine.h>
#include <stdio.h>
int main(void) {
    for (long k = 0; k < 4; ++k) printf("%ld ", disk_write(1, k, 255 - 85 * k));
    printf("%ld %ld %ld\n", disk_write(1, 63, 0x1234), disk_write(1, 64, 7), disk_write(1, -1, 7));
    return 0;
}
)");
    // disk_write(1, 63, 0x1234) returns 52, which is 0x34, the low byte that is stored. Positions
    // 64 and -1 lie outside the 64 bytes and give -1.
    EXPECT_EQ(written.out, "255 170 85 0 52 -1 -1\n") << written.err;
    std::string disk = read_file(dir / "run" / "disk1.bin");
    // A write past the end leaves the file at 64 bytes.
    ASSERT_EQ(disk.size(), 64u);
    EXPECT_EQ(disk.substr(0, 3), "\xff\xaa\x55");
    EXPECT_EQ(disk[63], '\x34');

    // A second run reads what the first wrote, so the bytes persisted in the file. Position 4 was
    // never written and reads 0.
    auto read = run_c(dir, "read.c", R"(#include <machine.h>
#include <stdio.h>
int main(void) {
    for (long k = 0; k < 5; ++k) printf("%ld ", disk_read(1, k));
    printf("%ld %ld ", disk_read(1, 63), disk_read(1, 64));
    printf("%d\n", disk_ready(1));
    return 0;
}
)");
    // The disk opens its file on its own thread, so it is asked whether it
    // is ready only once it has answered: before that it may still show 0.
    EXPECT_EQ(read.out, "255 170 85 0 0 52 -1 1\n") << read.err;
}

TEST(MachineHelpers, ClockWaitsFollowTheHostClock) {
    TempDir dir("sqcc-machine");
    auto start = std::chrono::steady_clock::now();
    // Each clock_wait_until returns its target, t plus 100 ms exactly, so three waits from t0 must
    // end at t0 + 300 ms, and clock_now must agree afterwards.
    auto r = run_c(dir, "clock.c", R"(#include <machine.h>
#include <stdio.h>
int main(void) {
    unsigned long t0 = clock_now(), t = t0;
    for (int k = 0; k < 3; ++k) t = clock_wait_until(t, clock_milliseconds(100));
    unsigned long t1 = clock_now();
    printf("%d %d\n", t == t0 + clock_milliseconds(300), t1 - t0 >= clock_milliseconds(300));
    return 0;
}
)");
    // Timed around the whole sqrun process, so only a lower bound is checked: the guest's 300 ms
    // cannot pass faster than the host's.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.out, "1 1\n") << r.err;
    EXPECT_GE(seconds, 0.3);
}

TEST(MachineHelpers, ASecondCoreRunsAFunctionUntilStoppedOrItReturns) {
    TempDir dir("sqcc-machine");
    auto r = run_c(dir, "cores.c", R"(#include <machine.h>
#include <stdio.h>
volatile long counter, keep_counting = 1;
void count(void) {
    while (keep_counting) counter++;
}
int main(void) {
    long started = core_start(1, count);
    long again = core_start(1, count);
    while (counter < 1000) {
    }
    core_stop(1);
    long seen = counter;
    clock_wait_until(clock_now(), clock_milliseconds(20));
    printf("%ld %ld %ld %ld\n", started, again, core_running(1), counter == seen);
    keep_counting = 0;
    printf("%ld ", core_start(1, count));
    while (core_running(1)) {
    }
    printf("%ld %ld %ld\n", machine_word(core_state_word(1)), core_start(0, count), core_start(13, count));
    return 0;
}
)");
    // "1 0 0 1": the first start gives 1, a start on the running core gives 0, and after core_stop
    // the core reports not running and counter does not move over 20 ms. "1 4 0 0": the restart
    // gives 1, the state word reads 4 once count returns, and cores 0 and 13 give 0.
    EXPECT_EQ(r.out, "1 0 0 1\n1 4 0 0\n") << r.err;
}

TEST(MachineHelpers, SamplesAreTheTopSixteenBitsOfTheRegisters) {
    TempDir dir("sqcc-machine");
    auto r = run_c(dir, "sound.c", R"(#include <machine.h>
#include <stdio.h>
int main(void) {
    sound_sample(-32768, 32767);
    printf("%lx %lx ", machine_word(left_sample_word), machine_word(right_sample_word));
    sound_sample(-1, 1);
    printf("%lx %lx ", machine_word(left_sample_word), machine_word(right_sample_word));
    sound_off();
    printf("%lx %lx\n", machine_word(left_sample_word), machine_word(right_sample_word));
    return 0;
}
)");
    // -32768 puts 8000 in the top 16 bits. 1 puts 0001 there, which prints as 1000000000000.
    // sound_off clears both registers to 0.
    EXPECT_EQ(r.out, "8000000000000000 7fff000000000000 ffff000000000000 1000000000000 0 0\n") << r.err;
}

}  // namespace
