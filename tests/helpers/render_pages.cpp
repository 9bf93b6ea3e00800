// Renders the pages of the wizard off-screen, as the program draws them, into a folder:
// the pictures of the README. The Licence page is not among them: its licence text is a
// standard control, which only a screenshot of the window holds (docs/wizard/capture_licence.sh).
//   render_pages [--lang TAG] [--boxes] FOLDER
//                                  every page but Licence, in the language; with --boxes,
//                                  also each page's boxes (Licence's too) as NAME.boxes:
//                                  a line "kind x y width height" per thing drawn, in pixels at 100 %
//   render_pages --lang all FOLDER          the same for every language, into FOLDER\TAG
//   render_pages [--lang TAG] FOLDER TEXT   only the failure page with TEXT, as failure.png
//   render_pages [--lang TAG] FOLDER --high-contrast THEME.reg
//                                  every page in every state under a high-contrast theme whose
//                                  system colours THEME.reg holds (an export of
//                                  HKCU\Control Panel\Colors), as STATE.png
#include "app/installer.h"
#include "install/elevated_relaunch.h"
#include "install/install_worker.h"
#include "language/display_language.h"
#include "language/languages.h"
#include "ui/wizard_pages.h"
#include "ui/wizard_state.h"
#include "unit/page_states.h"

#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace elvara;

namespace {

const char* kindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Headline: return "headline";
    case ItemKind::Text: return "text";
    case ItemKind::Card: return "card";
    case ItemKind::LicenceText: return "licence";
    case ItemKind::Checkbox: return "checkbox";
    case ItemKind::Progress: return "progress";
    case ItemKind::Result: return "result";
    case ItemKind::BackButton: return "back";
    case ItemKind::PrimaryButton: return "primary";
    case ItemKind::None: break;
    }
    return "none";
}

// What the page description places, measured as the window measures it, and what every
// page draws around it (the header's logo, names and line, the footer's line and texts).
void writeBoxes(const std::wstring& path, Installer& record, Canvas& canvas)
{
    useDisplayLanguage(canvas);
    PageFacts facts = readPageFacts(record, FolderPaths::Resolve);
    facts.labelWidth = labelWidthOn(canvas);
    facts.textHeight = textHeightOn(canvas);
    std::ofstream out{std::filesystem::path(path)};
    out << "fixed 30 30 38 38\nfixed 83 31 260 30\nfixed 85 64 400 20\nfixed 30 103 720 1\n"
           "fixed 30 483 720 1\nfixed 34 513 430 18\nfixed 34 534 420 18\n";
    for (const PageItem& item : describePage(facts)) {
        const layout::Box& b = item.box;
        out << kindName(item.kind) << ' ' << std::lround(b.x) << ' ' << std::lround(b.y) << ' ' << std::lround(b.width)
            << ' ' << std::lround(b.height) << '\n';
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool everyLanguage = false;
    if (argc >= 3 && std::wstring(argv[1]) == L"--lang") {
        everyLanguage = std::wstring(argv[2]) == L"all";
        const Language* language = everyLanguage ? &englishLanguage() : languageForTag(argv[2]);
        if (language == nullptr) {
            std::fputs("render_pages: unknown language\n", stderr);
            return 2;
        }
        setDisplayLanguage(*language);
        argv += 2;
        argc -= 2;
    }
    const bool boxes = argc >= 2 && std::wstring(argv[1]) == L"--boxes";
    if (boxes) {
        ++argv;
        --argc;
    }
    const bool highContrast = argc == 4 && std::wstring(argv[2]) == L"--high-contrast";
    if (argc != 2 && argc != 3 && !highContrast) {
        std::fputs("usage: render_pages [--lang TAG] [--boxes] FOLDER [FAILURE_TEXT | --high-contrast THEME.reg]\n", stderr);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring folder = argv[1];
    if (highContrast) {
        try {
            const SystemColours colours = test::readColourScheme(argv[3]);
            Canvas canvas;
            for (const test::PageState& state : test::everyPageState()) {
                Installer record;
                record.highContrast = true;
                record.systemColours = colours;
                state.prepare(record);
                test::renderWizard(canvas, record, folder + L"\\" + state.name + L".png");
            }
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            CoUninitialize();
            return 1;
        }
        CoUninitialize();
        return 0;
    }
    const auto render = [&](const wchar_t* name, const std::function<void(Installer&)>& prepare) {
        Installer record;
        prepare(record);
        Canvas canvas;
        if (boxes) writeBoxes(folder + L"\\" + name + L".boxes", record, canvas);
        if (record.page == Licence) return; // its licence text is a child window: only a screenshot holds it
        canvas.renderToPng(folder + L"\\" + name + L".png", 780, 560,
                           [&](Canvas& target) { drawWizard(record, target); });
    };
    int status = 0;
    try {
        if (argc == 3) {
            render(L"failure", [&](Installer& r) {
                r.page = Finished;
                r.resultText = argv[2];
            });
            CoUninitialize();
            return 0;
        }
        for (const Language& language : languages()) {
            if (everyLanguage) {
                setDisplayLanguage(language);
                folder = std::wstring(argv[1]) + L"\\" + std::wstring(language.tag);
                CreateDirectoryW(folder.c_str(), nullptr);
            }
            render(L"1-welcome", [](Installer&) {});
            if (boxes) render(L"2-licence", [](Installer& r) { r.page = Licence; });
            render(L"3-ready", [](Installer& r) { r.page = Ready; });
            render(L"4-installing", [](Installer& r) {
                r.page = Installing;
                r.progress = 64;
                r.animationsEnabled = false;
            });
            render(L"5-finished", [](Installer& r) {
                r.page = Finished;
                r.succeeded = true;
                r.resultText = installSuccessText;
            });
            render(L"6-needs-attention", [](Installer& r) {
                r.page = Finished;
                r.resultText = confirmationCancelledText;
            });
            if (!everyLanguage) break;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    CoUninitialize();
    return status;
}
