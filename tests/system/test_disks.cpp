// The two disks as the guest uses them in the built program: bytes written
// through the register protocol are in disk0.bin and disk1.bin after the
// run, also when the process is killed right after the guest saw a write
// complete, and the next boot runs the changed disk0.bin.
#include <gtest/gtest.h>

#include "tests/support/guest_program.h"
#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"

namespace system_test {
namespace {

using namespace guest_map;
using Ref = GuestProgram::Ref;

constexpr std::int64_t cmd_ready = 1, cmd_write = 4, cmd_write_done = 5;
constexpr std::int64_t power_off = 8;

const Ref scratch = GuestProgram::at(0x100000);

// Spins until `word` (small and non-negative) is at least k.
void wait_at_least(GuestProgram& p, Ref word, std::int64_t k) {
    Ref loop = p.bound();
    Ref done = p.label();
    p.clear(scratch);
    p.subleq(word, scratch);                   // -word
    p.subleq(p.constant(-k), scratch, done);  // k - word <= 0
    p.jump(loop);
    p.bind(done);
}

// One write command of the guest protocol, waiting for the disk to be open
// before and for the write to complete after. The data word is `data` or,
// given `from`, a copy of that word.
void write_disk_byte(GuestProgram& p, int disk, std::int64_t position, std::int64_t data, const Ref* from = nullptr) {
    Ref command = GuestProgram::at(static_cast<std::int64_t>(disk_command_word(disk)));
    Ref data_word = GuestProgram::at(static_cast<std::int64_t>(disk_data_word(disk)));
    wait_at_least(p, command, cmd_ready);
    p.set(GuestProgram::at(static_cast<std::int64_t>(disk_position_word(disk))), position);
    if (from)
        p.copy(*from, data_word, scratch);
    else
        p.set(data_word, data);
    p.set(command, cmd_write);
    wait_at_least(p, command, cmd_write_done);
}

// A word of the image that the program itself rewrites on disk 0, past its
// code.
constexpr std::int64_t image_word = 0x2000;

std::vector<std::uint8_t> finished_image(GuestProgram& p) {
    p.finish();
    EXPECT_LT(p.here, static_cast<std::uint64_t>(image_word)) << "the program runs into its data word";
    return p.image();
}

class Disks : public testing::TestWithParam<Deliverable> {};

TEST_P(Disks, GuestWritesReachBothFilesAndTheNextBootRunsTheChangedImage) {
    GuestProgram p;
    const Ref value = GuestProgram::at(image_word);
    write_disk_byte(p, 1, 0, 0, &value);  // what this boot's image holds
    write_disk_byte(p, 1, 5, 0x1234);     // only the low 8 bits
    write_disk_byte(p, 0, image_word + 7, 0x22);
    p.set(GuestProgram::at(static_cast<std::int64_t>(core_state_word(0))), power_off);
    p.halt();
    std::vector<std::uint8_t> image = finished_image(p);
    image.resize(image_word + 8);
    image[image_word + 7] = 0x11;

    EngineTree tree(GetParam());
    tree.write_boot_image(image);
    tree.write("disk1.bin", "abcdefgh");
    for (const char* boot : {"first boot", "second boot"}) {
        SCOPED_TRACE(boot);
        EngineProcess engine(tree);
        std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline + action_deadline);
        ASSERT_TRUE(status) << "the guest did not power off";
        EXPECT_TRUE(status->exited() && status->code() == 0) << *status;
    }
    EXPECT_EQ(tree.read("disk1.bin"), "\x22" "bcde4gh") << "the second boot ran the image its first boot wrote";
    std::string disk0 = tree.read("disk0.bin");
    ASSERT_EQ(disk0.size(), image.size()) << "a disk never grows";
    EXPECT_EQ(static_cast<std::uint8_t>(disk0[image_word + 7]), 0x22);
    EXPECT_EQ(disk0.substr(0, image_word), std::string(image.begin(), image.begin() + image_word));
}

TEST_P(Disks, WriteTheGuestSawCompletedSurvivesAKill) {
    GuestProgram p;
    write_disk_byte(p, 0, image_word, 0x5A);
    write_disk_byte(p, 1, 3, 0xA5);
    p.halt();
    std::vector<std::uint8_t> image = finished_image(p);
    image.resize(image_word + 8);

    EngineTree tree(GetParam());
    tree.write_boot_image(image);
    tree.write("disk1.bin", "wxyz");
    EngineProcess engine(tree);
    ASSERT_TRUE(engine.wait_for_word(disk_command_word(1), cmd_write_done, startup_deadline));
    EXPECT_EQ(engine.guest_memory().word(disk_data_word(1)), 0xA5);
    engine.kill(SIGKILL);
    EXPECT_EQ(tree.read("disk1.bin"), "wxy\xA5");
    EXPECT_EQ(static_cast<std::uint8_t>(tree.read("disk0.bin").at(image_word)), 0x5A);
}

TEST_P(Disks, DiskOneIsServedOnceItsFileAppears) {
    GuestProgram p;
    p.halt();
    EngineTree tree(GetParam());
    tree.write_boot_image(finished_image(p));
    EngineProcess engine(tree);
    ASSERT_TRUE(engine.wait_for_word(disk_command_word(0), cmd_ready));
    EXPECT_EQ(engine.guest_memory().word(disk_command_word(1)), 0);
    tree.write("disk1.bin", "new");
    EXPECT_TRUE(engine.wait_for_word(disk_command_word(1), cmd_ready));
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Disks, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
