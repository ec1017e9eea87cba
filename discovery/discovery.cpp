#include "discovery/discovery.h"

#include "discovery/folder_lists.h"
#include "discovery/path_text.h"
#include "discovery/probes.h"
#include "discovery/registry_search.h"

void DiscoverHostFolders(char* pathBuffer)
{
    SearchRegistryTree("software", "tarnwick", "");
    SearchRegistryTree("software", "adobe", "photoshop");
    SearchRegistryTree("software", "corel", "paint");
    SearchRegistryTree("software", "jasc", "paint");
    SearchRegistryTree("software", "xara", "xarax");

    if (ReadCommandFolder(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                          "fireworks.exe", pathBuffer) &&
        JoinPath(pathBuffer, "plug-ins"))
        AddCandidate(pathBuffer);

    if (ReadCommandFolder(HKEY_CLASSES_ROOT, "PI3.Image", "shell\\open\\command", pathBuffer) &&
        JoinPath(pathBuffer, "plugin"))
        AddCandidate(pathBuffer);

    if (ReadCommandFolder(HKEY_CLASSES_ROOT, "PainterFile", "shell\\open\\command", pathBuffer) &&
        JoinPath(pathBuffer, "painter.set"))
        ScanPainterSettings(pathBuffer);
}
