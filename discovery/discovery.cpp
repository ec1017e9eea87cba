#include "discovery/discovery.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/probes.h"
#include "discovery/reg_key.h"
#include "discovery/registry_search.h"

void DiscoverHostFolders(wchar_t* pathBuffer)
{
    // The maker's own earlier installations: the maker's key bears the name of
    // the maker's folder ("Tarnwick" unless a maker profile says otherwise).
    SearchRegistryTree(L"software", MakerFolderName(), L"");
    SearchRegistryTree(L"software", L"adobe", L"photoshop");
    SearchRegistryTree(L"software", L"corel", L"paint");
    SearchRegistryTree(L"software", L"jasc", L"paint");
    SearchRegistryTree(L"software", L"xara", L"xarax");

    // Each probe knows the editor's program, and the App Paths probe the
    // registry view it was registered in: the evidence of the editor's
    // machine type that goes with the folder.
    wchar_t program[kFolderTextSize];
    FolderEvidence evidence = {program, 0};
    const bool twoViews = HasSixtyFourBitRegistryView();
    const wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    evidence.registryView = twoViews ? KEY_WOW64_32KEY : 0;
    if (ReadCommandFolder(HKEY_LOCAL_MACHINE, kAppPaths, L"fireworks.exe", pathBuffer, 0, program) &&
        JoinPath(pathBuffer, L"plug-ins"))
        AddCandidate(pathBuffer, &evidence);
    // A 64-bit editor registers its program in the machine's 64-bit view.
    evidence.registryView = KEY_WOW64_64KEY;
    if (twoViews &&
        ReadCommandFolder(HKEY_LOCAL_MACHINE, kAppPaths, L"fireworks.exe", pathBuffer, KEY_WOW64_64KEY, program) &&
        JoinPath(pathBuffer, L"plug-ins"))
        AddCandidate(pathBuffer, &evidence);

    // The classes' keys are one and the same in both views.
    evidence.registryView = 0;
    if (ReadCommandFolder(HKEY_CLASSES_ROOT, L"PI3.Image", L"shell\\open\\command", pathBuffer, 0, program) &&
        JoinPath(pathBuffer, L"plugin"))
        AddCandidate(pathBuffer, &evidence);

    if (ReadCommandFolder(HKEY_CLASSES_ROOT, L"PainterFile", L"shell\\open\\command", pathBuffer, 0, program) &&
        JoinPath(pathBuffer, L"painter.set"))
        ScanPainterSettings(pathBuffer, &evidence);
}
