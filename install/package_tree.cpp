/*
 * Sorts package entry names into the two trees: a name that the package format counts as a bundle
 * name belongs to the Bundle tree, and any other name to Product. entryRelativePath strips a
 * tree's prefix from an entry name and widens it. packageNameOf turns a relative path back into a
 * package name.
 */
#include "install/package_tree.h"

#include "package/package_format.h"
#include "package/text.h"

#include <algorithm>

namespace elvara {

bool isPluginEntry(const PackageEntry& entry) noexcept { return package_format::isBundleName(entry.name); }

PackageTree treeOf(std::string_view packageName) noexcept
{
    return package_format::isBundleName(packageName) ? PackageTree::Bundle : PackageTree::Product;
}

std::wstring entryRelativePath(const PackageEntry& entry, PackageTree tree)
{
    const std::string_view prefix =
        tree == PackageTree::Bundle ? package_format::bundleTreePrefix : package_format::productTreePrefix;
    const std::string_view name = entry.name;
    // The prefix is cut by its length alone. std::min keeps a name shorter than the prefix from
    // throwing in substr and yields an empty path instead.
    return utf8ToWide(name.substr(std::min(prefix.size(), name.size())));
}

std::wstring treeRelativePath(std::string_view packageName)
{
    return utf8ToWide(package_format::treeRelativeName(packageName));
}

std::string packageNameOf(PackageTree tree, const std::wstring& relative)
{
    std::wstring slashed = relative;
    // Separators become "/" before the prefix goes in front; for example, L"a\\b.dll" gives the
    // prefix followed by "a/b.dll".
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    return std::string(tree == PackageTree::Bundle ? package_format::bundleTreePrefix : package_format::productTreePrefix) +
           wideToUtf8(slashed);
}

std::vector<std::string> namesInTree(const std::vector<PackageEntry>& entries, PackageTree tree)
{
    std::vector<std::string> names;
    // Uses the same rule as treeOf and keeps the package's order.
    for (const PackageEntry& entry : entries)
        if (treeOf(entry.name) == tree) names.emplace_back(entry.name);
    return names;
}

} // namespace elvara
