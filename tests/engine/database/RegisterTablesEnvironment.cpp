// Every test of this executable makes or opens tables in pods: the table factory is
// registered once for them all, before the first test.

#include <gtest/gtest.h>

#include "support/RegisterTables.h"

namespace RegisterTablesEnvironmentFile {
namespace {

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new RegisterTablesOnce);

}  // namespace
}  // namespace RegisterTablesEnvironmentFile
