#pragma once
// Letter case as Windows folds it in file names, for the scripts that release names and
// the user's names beside them are written in: ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic, Armenian and full-width Latin. Platform-free, so that a plan decided on the
// build machine compares names as the file system will.

namespace elvara {

// The lower-case letter; everything else stays as it is.
char32_t foldLetterCase(char32_t c) noexcept;

} // namespace elvara
