#include "discovery/discovery.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/probes.h"
#include "discovery/reg_key.h"
#include "discovery/registry_search.h"

void DiscoverHostFolders(wchar_t* pathBuffer)
{
    SearchRegistryTree(L"software", L"tarnwick", L"");
    SearchRegistryTree(L"software", L"adobe", L"photoshop");
    SearchRegistryTree(L"software", L"corel", L"paint");
    SearchRegistryTree(L"software", L"jasc", L"paint");
    SearchRegistryTree(L"software", L"xara", L"xarax");

    const wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    if (ReadCommandFolder(HKEY_LOCAL_MACHINE, kAppPaths, L"fireworks.exe", pathBuffer) &&
        JoinPath(pathBuffer, L"plug-ins"))
        AddCandidate(pathBuffer);
    // A 64-bit editor registers its program in the machine's 64-bit view.
    if (HasSixtyFourBitRegistryView() &&
        ReadCommandFolder(HKEY_LOCAL_MACHINE, kAppPaths, L"fireworks.exe", pathBuffer, KEY_WOW64_64KEY) &&
        JoinPath(pathBuffer, L"plug-ins"))
        AddCandidate(pathBuffer);

    if (ReadCommandFolder(HKEY_CLASSES_ROOT, L"PI3.Image", L"shell\\open\\command", pathBuffer) &&
        JoinPath(pathBuffer, L"plugin"))
        AddCandidate(pathBuffer);

    if (ReadCommandFolder(HKEY_CLASSES_ROOT, L"PainterFile", L"shell\\open\\command", pathBuffer) &&
        JoinPath(pathBuffer, L"painter.set"))
        ScanPainterSettings(pathBuffer);
}
