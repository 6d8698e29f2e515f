// A QApplication for every test of the binary (offscreen, as ctest sets QT_QPA_PLATFORM).
#include <gtest/gtest.h>

#include "platform/ui/testing/ViewHarness.h"

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::ViewHarness::ensureApplication(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
