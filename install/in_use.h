#pragma once
// Whether another program holds an entry: the one reading of the Win32 errors, and the
// probe of a module that a process may have loaded, for Setup and the uninstaller alike.
#include <windows.h>

#include <string>

namespace elvara {

// An open refused because another program holds the entry without sharing it.
bool meansInUse(DWORD openError) noexcept;
// A rename or deletion refused because another program holds the entry: on Windows a
// folder that is a process's current folder, or holds an open one, answers "access
// denied".
bool meansHeldByAnotherProgram(DWORD moveError) noexcept;

// Whether another program holds the folder itself so that it cannot be removed: a
// process whose current folder it is, or that has it open without sharing its deletion.
bool isFolderHeldByAnotherProgram(const std::wstring& folder) noexcept;

enum class ModuleUse { Absent, Free, InUse };
// Whether another process holds the module open or has it mapped (loaded as a DLL):
// a mapped image refuses every open for writing data, on Windows and under Wine
// alike, as does an open handle without write sharing. A read-only attribute is lifted
// for the probe and put back; where it cannot be lifted, an exclusive open without
// write access decides, which any holder without delete sharing refuses.
ModuleUse moduleUse(const std::wstring& path) noexcept;

} // namespace elvara
