// Kept apart: the foundation's and the system layer's version records have the same name.
#include "platform/foundation/ProcessInfo.h"

namespace apptest {

void setOperatingSystemMajorVersion(int major) {
    platform::ProcessInfo::processInfo().setOperatingSystemVersion({major, 0, 0});
}

}  // namespace apptest
