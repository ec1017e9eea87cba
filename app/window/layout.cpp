/*
 * Computes every size-dependent position on the installer window from the background's width and
 * height, using a 16-pixel margin.
 */
#include "app/window/layout.h"

InstallerLayout ComputeLayout(int W, int H)
{
    const int M = 16;
    // For W = 400, L = 369, so the folder list runs from x = 16 to x = 385.
    const int L = W - 2 * M + 1;
    InstallerLayout layout;
    layout.width = W;
    layout.height = H;
    layout.margin = M;
    layout.listWidth = L;
    layout.selectionText = {M + 4, H - 86};
    layout.folderList = {M, H - 60, M + L, H - 60 + 10};
    layout.statusRect = {M + 4, H - 19, M + L - 130, H + 1};
    layout.exitButton = {W - 63, H - 21};
    layout.beginButton = {W - 125, H - 21};
    layout.finishButton = {W - 65, H - 21};
    return layout;
}
