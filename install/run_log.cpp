/*
 * Turns wide paths into UTF-8 for the log and writes down what a carry or clearing did: each
 * carried item with its old and new full path, each link that stayed, the one failed move, and
 * afterwards every non-folder entry still under a folder. printablePath swallows conversion
 * failures, so a bad path never stops a log line.
 */
#include "install/run_log.h"

#include "base/event_log.h"
#include "base/path_text.h"
#include "install/entry_inspection.h"
#include "install/folder_survey.h"
#include "package/text.h"

#include <vector>

namespace elvara {

std::string printablePath(const std::wstring& path)
{
    try {
        return wideToUtf8(path);
    } catch (...) {
        return "(unprintable path)";
    }
}

void logCarried(const char* phase, const std::wstring& from, const std::wstring& to, const CarryResult& result)
{
    for (const CarriedItem& item : result.carried)
        event_log::write(std::string(phase) + ": kept the user's " + printablePath(appendPath(from, item.from)) + " as " +
                         printablePath(appendPath(to, item.to)));
    for (const std::wstring& link : result.links)
        event_log::write(std::string(phase) + ": a link stays where it is: " + printablePath(link));
    if (result.failure)
        event_log::write(std::string(phase) + ": could not move " + printablePath(result.failure->path) + " (Win32 error " +
                         std::to_string(result.failure->error) + ")");
}

void logWhatStayed(const char* phase, const std::wstring& folder)
{
    if (inspectEntry(folder) == EntryKind::Absent) return;
    const FolderSurvey survey = surveyFolder(folder);
    std::vector<std::wstring> remaining;
    // Folders are not listed: only files and other non-folder entries are. A tree of empty folders
    // is therefore reported as its top folder alone.
    for (const SurveyedEntry& entry : survey.entries)
        if (entry.kind != EntryKind::Folder) remaining.push_back(entry.path);
    // A survey stopped at an entry it could not read names that entry with its error. Nothing
    // under it is listed.
    if (survey.stop)
        event_log::write(std::string(phase) + ": left behind, and not looked into (Win32 error " +
                         std::to_string(survey.stop->error) + "): " + printablePath(survey.stop->path));
    // For example, a folder that holds only empty subfolders, all of them read, gives the single
    // line that names the folder.
    if (remaining.empty() && !survey.stop) {
        event_log::write(std::string(phase) + ": left behind: " + printablePath(folder));
        return;
    }
    for (const std::wstring& path : remaining) event_log::write(std::string(phase) + ": left behind: " + printablePath(path));
}

} // namespace elvara
