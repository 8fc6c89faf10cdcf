// The framework's lifecycle with a real window on the Xvfb display.
#include "lifecycle_scenarios.h"

namespace {

class FrameworkLifecycleWindowed : public FrameworkLifecycleBase {};

TEST_F(FrameworkLifecycleWindowed, CreateFramesResizeResetClose) {
    CreateFramesResizeResetClose();
}

TEST_F(FrameworkLifecycleWindowed, DeviceStillReferencedIsReportedAndReleasedOnce) {
    DeviceStillReferencedIsReportedAndReleasedOnce();
}

} // namespace
