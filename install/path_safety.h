#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elvara {

// A path checked once where it enters: absolute, without a "." or ".." component. It
// keeps the form the user reads, its extended-length form, which the system takes as it
// stands, and the folders on its way in both forms, so that no layer below lexes it
// again. Never resolves or normalises.
class CheckedPath {
public:
    struct OnTheWay {
        std::wstring shown;
        std::wstring forSystem;
    };

    // Throws "Installation path is not absolute" or "Unsafe installation path".
    static CheckedPath of(std::wstring_view path);

    const std::wstring& shown() const noexcept { return whole_.shown; }
    const std::wstring& forSystem() const noexcept { return whole_.forSystem; }
    // From the first folder below the root down to the path itself; empty for a root.
    const std::vector<OnTheWay>& way() const noexcept { return way_; }

    CheckedPath() = default; // names nothing

private:
    friend void ensureSafeInstallPath(const std::wstring& path);
    // The way as far as the first "." or ".." component; dotted tells whether there is one.
    static CheckedPath lexedUpToDots(std::wstring_view path, bool& dotted);

    OnTheWay whole_;
    std::vector<OnTheWay> way_;
};

// The outermost entry on the path's way (the path itself among them) that is a link of
// any kind, read afresh from the disk.
std::optional<std::wstring> firstLinkOnTheWay(const CheckedPath& path);

// Refuses a path that is not absolute, that has a "." or ".." component, or that
// leads through an existing link of any kind. Never resolves or normalises.
void ensureSafeInstallPath(const CheckedPath& path);
void ensureSafeInstallPath(const std::wstring& path);

} // namespace elvara
