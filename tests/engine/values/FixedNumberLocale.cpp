// Grouped numbers in these tests use ',' and '.', whatever the machine's locale is.
#include "engine/values/NumberFormat.h"

namespace FixedNumberLocaleFile {
namespace {
struct FixedNumberLocale : ::testing::Environment {
    void SetUp() override { SetNumberLocale(NumberLocale{",", "."}); }
};
const ::testing::Environment* const kFixedLocale = ::testing::AddGlobalTestEnvironment(new FixedNumberLocale);
}  // namespace
}  // namespace FixedNumberLocaleFile
