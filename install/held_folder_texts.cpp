/*
 * Builds the two messages a user reads when an installation folder could not be renamed or
 * removed. meansHeldByAnotherProgram decides between advice to close the holding program and the
 * system's own description of the error.
 */
#include "install/held_folder_texts.h"

#include "install/filesystem_ops.h"
#include "install/in_use.h"
#include "install/run_log.h"

namespace elvara {

std::string heldFolderAdvice(const std::wstring& folder, DWORD error, const char* again)
{
    // Sharing, lock and access-denied errors get the close-the-window advice. Any other code falls
    // through to the generic sentence with its description.
    if (meansHeldByAnotherProgram(error))
        return " The folder " + printablePath(folder) +
               " is in use by another program (a window or command prompt open in it counts). Nothing was changed. "
               "Close that program or window, then run " + again + " again.";
    return " The folder " + printablePath(folder) + " could not be changed (" + systemErrorDescription(error) +
           "). Nothing was changed. Run " + again + " again once it can be.";
}

std::string previousInstallationStuckText(const std::wstring& folder, DWORD error, const char* again)
{
    // std::string(again) is needed inside the conditional, because a string literal plus a const
    // char* would not concatenate.
    return "The previous installation in " + printablePath(folder) + " could not be put back in place (" +
           systemErrorDescription(error) + "). Nothing was removed. " +
           (meansHeldByAnotherProgram(error)
                ? "Close any program or window that uses this folder, then run " + std::string(again) + " again."
                : "Run " + std::string(again) + " again once the folder can be renamed.");
}

} // namespace elvara
