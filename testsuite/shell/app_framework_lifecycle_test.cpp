// The framework's lifecycle, headless.
#include "lifecycle_scenarios.h"

namespace {

// Runs the shared scenarios from FrameworkLifecycleBase headless; each test only calls one of
// them.
class FrameworkLifecycle : public FrameworkLifecycleBase {
  protected:
    void SetUp() override {
        // Set before the base SetUp so it sees the variable; the 1 overwrites any value already
        // set.
        setenv("GLIMMER_WSI", "headless", 1);
        FrameworkLifecycleBase::SetUp();
    }
};

TEST_F(FrameworkLifecycle, CreateFramesResizeResetClose) {
    CreateFramesResizeResetClose();
}

TEST_F(FrameworkLifecycle, DeviceStillReferencedIsReportedAndReleasedOnce) {
    DeviceStillReferencedIsReportedAndReleasedOnce();
}

} // namespace
