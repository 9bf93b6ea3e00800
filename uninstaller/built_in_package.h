#pragma once
#include "install/install_record_format.h"

namespace elvara {

// The files of the package that this uninstaller came with, with their sizes and
// SHA-256 (its own file by its own bytes): what a folder without a valid record is
// judged by.
const InstallRecord& builtInPackage();

} // namespace elvara
