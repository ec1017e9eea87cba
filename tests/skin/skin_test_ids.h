#pragma once
// Resource numbers of the skin tests' own bitmaps (skin_test.rc). Numbers
// that carry no bitmap make blank bitmaps whose size the id describes.
#define TileBitmapId 101       /* 7 x 5, no white */
#define WhiteBitmapId 102      /* 2 x 2: white, near-white / dark, white */
#define StripBitmapId 128      /* 52 x 13, four 13 x 13 frames */
#define FaceBitmapId 203       /* 58 x 19 button face with white spots */
#define PressedBitmapId 204    /* 58 x 19 pressed face, no white */
#define CornerBitmapId 213     /* 6 x 6, white with a red 2 x 2 centre */
#define BackgroundBitmapId 222 /* 64 x 48 */
#define GridBitmapId 300       /* 104 x 78: 4 x 3 cells of 26 x 26 */
#define HandCursorId 120
/* Twice-size pictures: bitmap n + 1000 */
#define FaceTwiceBitmapId 1203 /* 116 x 38, the face drawn finer */
#define TileTwiceBitmapId 1101 /* 15 x 10: not twice the tile, so never used */
