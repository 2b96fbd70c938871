// The engine's argument vector of a real process, element for element.
#include "ChildProcess.h"
#include "engine/EngineSeams.h"
#include "engine/ProcessMeasurement.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace caldrix {
namespace {

ProcessSample measured(pid_t pid) {
    static EngineSeams seams = EngineSeams::system();
    static ProjectResolver resolver{"/nonexistent"};
    ProcessMeasurement measurement{seams, resolver};
    CXProcessRecord record{};
    record.pid = pid;
    record.uid = static_cast<std::uint32_t>(getuid());
    std::strcpy(record.name, "sh");
    record.path = "";
    return measurement.measure(record, ProcessMeasurement::Pass{true, 0, 1, record.uid, 8, nullptr, {}});
}

TEST(ProcessArguments, TheEnginesVectorHoldsEveryArgumentExactly) {
    const std::string big(4096, 'k');
    // The trailing "true" keeps the shell from replacing itself by sleep.
    std::vector<std::string> argv{"/bin/sh", "-c", "echo ready; sleep 60; true", "a\tb", "", "c d", "\xff", big, ""};
    ChildProcess child(argv);
    ASSERT_EQ(child.readLine(), "ready");
    std::vector<std::string> expected = argv;
    expected[6] = "\xEF\xBF\xBD"; // text in core is UTF-8: the invalid byte is its own replaced argument
    EXPECT_EQ(measured(child.pid()).arguments, expected);
}

TEST(ProcessArguments, ACraftedTabNeverSplitsAnArgument) {
    ChildProcess child({"/bin/sh", "-c", "echo ready; sleep 60; true", "x\tvite"});
    ASSERT_EQ(child.readLine(), "ready");
    std::vector<std::string> arguments = measured(child.pid()).arguments;
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[3], "x\tvite");
}

} // namespace
} // namespace caldrix
