// folder-list: prints the folders the installer would offer on this machine,
// one per line and in the installer's order, then the browse entry. Support
// staff ask customers to run it, so it prints nothing else.
#include "discovery/discovery.h"
#include "discovery/folder_lists.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

int main()
{
    // LF line ends, whatever console or pipe receives them.
    _setmode(_fileno(stdout), _O_BINARY);

    char pathBuffer[kFolderTextSize] = "";
    DiscoverHostFolders(pathBuffer);

    char text[kFolderTextSize];
    for (const CandidateFolder& entry : CandidateList) {
        if (entry.path[0] == '\0')
            break;
        if (CandidateListText(entry, text))
            printf("%s\n", text);
    }
    printf("******** BROWSE ********\n");
    fflush(stdout);
    return 0;
}
