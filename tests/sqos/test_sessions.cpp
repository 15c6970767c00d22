// Sessions of sqos under sqrun, scripted as a user would type them: files
// made, copied and read back from the disk after power-off, a compiled
// program run with arguments, redirections and pipes, programs side by
// side on two cores and more programs than cores, a killed program and a
// crashed one, and the file system left consistent by a host process
// killed in the middle of writing.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/sqos/sqos_session.h"

namespace sqos_test {
namespace {

bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

class FileSession : public ::testing::TestWithParam<const char*> {};

TEST_P(FileSession, MakesCopiesListsAndKeepsFiles) {
    Machine machine;
    ShellOutcome run = machine.run(
        "mkdir docs\n"
        "echo \"some text\" > docs/a.txt\n"
        "echo more >> docs/a.txt\n"
        "cp docs/a.txt docs/b.txt\n"
        "mv docs/b.txt docs/c.txt\n"
        "cat docs/c.txt\n"
        "ls docs\n"
        "rm docs/a.txt\n"
        "cd docs; pwd; ls\n"
        "wc -c c.txt\n"
        "cat nothing\n"
        "echo status $?\n",
        3, GetParam());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              "sqos\n"
              "some text\nmore\n"
              "a.txt\nc.txt\n"
              "/home/docs\nc.txt\n"
              "15 c.txt\n"
              "cat: nothing: No such file or directory\n"
              "status 1\n");
    EXPECT_EQ(machine.file("/home/docs/c.txt"), "some text\nmore\n");
    EXPECT_EQ(machine.sqfs({"get", machine.disk(), "/home/docs/a.txt", "-"}).status, 1);
    EXPECT_EQ(machine.sqfs({"fsck", machine.disk()}).status, 0);
}

// The 32-bit deliverables' passes and operand width boot it too.
INSTANTIATE_TEST_SUITE_P(Engines, FileSession, ::testing::Values("engine64", "engine"));

TEST(Sessions, ProgramWithArgumentsRedirectionsAndPipes) {
    Machine machine;
    machine.install("upper", "/bin/upper");
    ShellOutcome run = machine.run(
        "echo 'one line' > in.txt\n"
        "upper \"two words\" 'it''s' < in.txt > out.txt\n"
        "echo status $?\n"
        "cat out.txt\n"
        "echo piped | upper | grep -c PIPED\n"
        "upper < in.txt | wc -l >> out.txt\n"
        "nosuch arg\n"
        "echo status $?\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              "sqos\n"
              "status 3\n"
              "argv[0]=upper\nargv[1]=two words\nargv[2]=its\nONE LINE\n"
              "1\n"
              "sh: nosuch: command not found\n"
              "status 127\n");
    EXPECT_EQ(machine.file("/home/out.txt"), "argv[0]=upper\nargv[1]=two words\nargv[2]=its\nONE LINE\n2\n");
}

// Two programs on the two cores at once; then three on two cores, which
// take turns: each sees another waiting for a core while it runs.
TEST(Sessions, ProgramsShareTheCores) {
    Machine machine;
    machine.install("spin", "/bin/spin");
    ShellOutcome run = machine.run(
        "spin 2000000 &\n"
        "spin 2000000\n"
        "wait\n"
        "spin 3000000 &\n"
        "spin 3000000 &\n"
        "spin 3000000\n"
        "wait\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("spin 3 done: another running yes"), std::string::npos) << run.out;
    int waited = 0;
    for (int pid = 4; pid <= 6; ++pid) {
        std::string done = "spin " + std::to_string(pid) + " done: another running yes, another waiting ";
        EXPECT_TRUE(has_line(run.out, done + "yes") || has_line(run.out, done + "no")) << run.out;
        waited += has_line(run.out, done + "yes");
    }
    EXPECT_GE(waited, 1) << run.out;
}

// A program killed while it loops, and one that jumps to nowhere: each
// ends with its status, and the shell and the files go on.
TEST(Sessions, KilledAndCrashedProgramsEndAlone) {
    Machine machine;
    machine.install("spin", "/bin/spin");
    machine.install("crash", "/bin/crash");
    ShellOutcome run = machine.run(
        "echo kept > kept.txt\n"
        "spin 1000000000 &\n"
        "ps | grep -c spin\n"
        "kill 3\n"
        "wait\n"
        "crash\n"
        "echo status $?\n"
        "cat kept.txt\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              "sqos\n"
              "[1] 3\n"
              "1\n"
              "[1] Exit 137  spin 1000000000\n"
              "jumping\n"
              "sqos: /bin/crash (pid 7) ran at 0, outside its memory\n"
              "Segmentation fault\n"
              "status 139\n"
              "kept\n");
    EXPECT_EQ(machine.sqfs({"fsck", machine.disk()}).status, 0);
}

// The host process killed at several moments while a program writes,
// renames and removes files (after its rounds 1, 3, 6 and 10): the file
// system is consistent every time, and sqos boots on it again.
TEST(Sessions, KilledHostLeavesAConsistentFileSystem) {
    Machine machine;
    machine.install("writer", "/bin/writer");
    system_test::write_file(machine.dir() / "script.txt", "writer 100000\n");
    struct Moment {
        const char* round;
        const char* then;  // seconds more
    };
    for (Moment moment : {Moment{"1", "0"}, Moment{"3", "0.2"}, Moment{"6", "0.5"}, Moment{"10", "0.8"}}) {
        std::string round = moment.round;
        ShellOutcome killed = system_test::shell(
            machine.dir(), "true; " + quoted(SQRUN_PATH) + " disk0.bin --dir . --cores 3 < script.txt > console.txt & run=$!; "
                           "for wait in $(seq 2400); do grep -qs 'round " + round + "$' console.txt && break; sleep 0.05; done; "
                           "sleep " + moment.then + "; kill -9 $run; wait $run 2>/dev/null; cat console.txt");
        EXPECT_TRUE(has_line(killed.out, "round " + round)) << "not killed while writing: " << killed.out;
        ShellOutcome fsck = machine.sqfs({"fsck", machine.disk()});
        EXPECT_EQ(fsck.status, 0) << "killed after round " << round << ": " << fsck.out << fsck.err;
    }
    ShellOutcome run = machine.run("echo booted\n");
    EXPECT_TRUE(has_line(run.out, "booted")) << run.out << run.err;
}

}  // namespace
}  // namespace sqos_test
