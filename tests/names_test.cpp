// host/'s names: the host path a stored name becomes.
#include <gtest/gtest.h>

#include "host/names.h"

namespace tq::host {
namespace {

TEST(HostPaths, BackslashSeparatesFoldersOnEveryHost) {
#ifdef _WIN32
  EXPECT_EQ(host::hostPath("SUB\\A.DAT"), "SUB\\A.DAT");
#else
  EXPECT_EQ(host::hostPath("SUB\\A.DAT"), "SUB/A.DAT");
  // Separators are replaced one for one, so a doubled backslash stays doubled.
  EXPECT_EQ(host::hostPath("A\\\\B"), "A//B");
#endif
  EXPECT_EQ(host::hostPath("SUB/A.DAT"), "SUB/A.DAT");
}

}  // namespace
}  // namespace tq::host
