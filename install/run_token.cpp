/*
 * Makes and checks run tokens: newRunToken hex-encodes runTokenDigits / 2 random bytes, and
 * isRunToken accepts only text of exactly that length.
 */
#include "install/run_token.h"

#include "base/path_text.h"
#include "package/crypto.h"
#include "package/text.h"

#include <algorithm>

namespace elvara {

std::wstring newRunToken() { return utf8ToWide(toLowerHex(randomBytes(runTokenDigits / 2))); }

bool isRunToken(std::wstring_view text) noexcept
{
    // Upper-case hex is refused, so "00AB…" is not a token even though it spells the same bytes.
    return text.size() == runTokenDigits && std::all_of(text.begin(), text.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
           });
}

} // namespace elvara
