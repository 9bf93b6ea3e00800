#pragma once
// The uninstaller's own file, removed by its copy once the first process has ended.
#include "install/install_scope.h"

namespace elvara {

// The copy's part: deletes the installed Uninstall.exe, and the product folder's record,
// marker and the folder itself when nothing else is left in it, only while the marker
// is exact, the uninstall entry is gone and no other package file remains. The caller
// holds the scope's install lock.
void removeInstalledUninstaller(InstallScope scope);

// For a copy that waited in vain for the install lock: the same checks, without the
// lock, and the installed Uninstall.exe renamed to a name of its own and scheduled for
// deletion at the next restart (whatever an installation then does with the renamed
// file, its own files keep their names). Nothing else is touched.
void scheduleInstalledUninstaller(InstallScope scope);

} // namespace elvara
