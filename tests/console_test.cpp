// host/'s console: text written with the host's line ends.
#include <gtest/gtest.h>

#include "host/console.h"
#include "support/memory_console.h"
#include "support/host_rules.h"

namespace tq::host {
namespace {

TEST(ConsoleText, LineEndsFollowTheHost) {
  test::MemoryOutput out;
  ASSERT_TRUE(writeText(out, "a\nb\n").ok());
  ASSERT_TRUE(writeRaw(out, "Panic.\r\n").ok());
  EXPECT_EQ(out.text, test::hostText("a\nb\n") + "Panic.\r\n");
}

}  // namespace
}  // namespace tq::host
