#pragma once
// The 16 lower-case hex digits that name what one run makes: its working folders, the
// swapped uninstaller's copy and the uninstaller's self-removal folder. Read back by
// recovery, so a name is ours only when its token is exactly of this form.
#include <cstddef>
#include <string>
#include <string_view>

namespace elvara {

inline constexpr std::size_t runTokenDigits = 16;

// Eight random bytes: raises when the system cannot give them.
std::wstring newRunToken();
bool isRunToken(std::wstring_view text) noexcept;

} // namespace elvara
