#pragma once
#include <string>

namespace elvara {

// This user's temporary folder (GetTempPath), without a trailing separator; empty when
// there is none.
std::wstring userTemporaryFolder();

} // namespace elvara
