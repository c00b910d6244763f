// The arguments the host's program loader gives a child: the command tail's switch and its text
// as one argument each, whatever bytes the text holds, and none for an empty tail.
#include <gtest/gtest.h>

#include <vector>

#include "host/command_process/child_program_loader.hpp"
#include "process/command_execution.hpp"
#include "support/command_tail_cases.hpp"

namespace zanfly {
namespace {

TEST(CommandTail, TheChildsArgumentsAreTheSwitchAndTheTextUntouched) {
  for (const testing::TailCase& c : testing::commandTailCases()) {
    const std::vector<std::uint8_t> tail = buildCommandTail(ByteString::fromAscii(c.text));
    EXPECT_EQ(argumentsOfTail(tail), c.arguments) << c.name;
  }
}

}  // namespace
}  // namespace zanfly
