// The running system's version for the glass tests, in a file of its own: the foundation's
// ProcessInfo header and the system interfaces both declare OperatingSystemVersion.
#include "platform/foundation/ProcessInfo.h"

namespace paneltest {

int operatingSystemMajor() { return platform::ProcessInfo::processInfo().operatingSystemVersion().majorVersion; }

void setOperatingSystemMajor(int major) { platform::ProcessInfo::processInfo().setOperatingSystemVersion({major, 0, 0}); }

}  // namespace paneltest
