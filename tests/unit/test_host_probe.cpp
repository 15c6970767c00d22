/*
 * Unit tests for two host-probe helpers. One cuts an executable path down to its directory. The
 * other pulls the processor name out of a cpuinfo text. Each test walks a table of input and
 * expected pairs, and prints the input when a case fails.
 */
#include <gtest/gtest.h>

#include "core/host_probe.h"

namespace {

// The result is the path up to and including its last slash, but its first two characters always
// survive: "/engine" gives "/e", not "/". Strings of two characters or fewer come back whole.
TEST(HostProbe, ExecutableDirectoryKeepsTheTrailingSlash) {
    struct Case {
        const char* path;
        const char* directory;
    };
    for (Case c : {Case{"/opt/sys/bin/linux/engine", "/opt/sys/bin/linux/"},
                   {"/tmp/x/bin/linux/engine64", "/tmp/x/bin/linux/"},
                   {"/engine", "/e"},  // the first two characters are never cleared
                   {"/", "/"},
                   {"ab", "ab"},
                   {"", ""}})
        EXPECT_EQ(executable_directory(c.path), c.directory) << c.path;
}

// The name is the value of the first "model name" line, cut at the line end and at 40 characters,
// so the 50-digit value keeps only its first 40. A missing line, empty input or an empty value all
// give "Unknown".
TEST(HostProbe, ProcessorNameRules) {
    struct Case {
        const char* cpuinfo;
        const char* name;
    };
    const Case cases[] = {
        {"processor\t: 0\nmodel name\t: AMD EPYC 7B13\nmodel name\t: Other\n", "AMD EPYC 7B13"},
        {"model name\t: 12345678901234567890123456789012345678901234567890\n",
         "1234567890123456789012345678901234567890"},
        {"processor\t: 0\nProcessor\t: ARMv7 rev 4\n", "Unknown"},  // no "model name" line
        {"", "Unknown"},
        {"model name\t: \n", "Unknown"},  // only the line end is left
        {"model name\t: X\n", "X"},       // two characters with the line end
        {"model name\t: last line without end", "last line without end"},
    };
    for (const Case& c : cases) EXPECT_EQ(processor_name_from_cpuinfo(c.cpuinfo), c.name) << c.cpuinfo;
}

}  // namespace
