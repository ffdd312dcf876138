#pragma once
// The GDI text functions the framework calls, over FreeType and fontconfig: fonts by
// face name (Windows face names resolve to packaged fonts through platform/gdi/fonts.conf),
// text metrics and extents, memory device contexts with DIB sections, device contexts
// over surface memory, and grey anti-aliased TextOut/ExtTextOut into either.
//
// Coordinates are device pixels (MM_TEXT only); text is aligned top-left.

#include "platform/win32/WinTypes.h"

#include <string>

// ---- Records ----

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// ---- Constants ----

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD OUT_TT_PRECIS = 4;
constexpr DWORD ANTIALIASED_QUALITY = 4;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int SYSTEM_FONT = 13;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int GDI_ERROR_REGION = 0; // ERROR

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_SINGLELINE = 0x00000020;

#define CLR_INVALID 0xFFFFFFFFu

// ---- Fonts ----

HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                  DWORD iPitchAndFamily, LPCSTR pszFaceName);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
// Fonts only: copies the LOGFONTA (at most cbBuffer bytes) and returns the bytes copied;
// with a null buffer returns the size needed. 0 for anything else.
int GetObjectA(HGDIOBJ h, int cbBuffer, LPVOID pv);
// Fails (FALSE) for an object still selected into a device context, as GDI does.
BOOL DeleteObject(HGDIOBJ h);
HGDIOBJ GetStockObject(int i);

// ---- Device contexts ----

// A memory device context (the argument is ignored: every context is compatible with
// the screen). It starts with a 1 x 1 bitmap that draws nowhere and the system font.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// A device context drawing straight into surface memory of 16, 24 or 32 bits per pixel
// with the given channel masks (the DirectDraw surfaces' GetDC). Delete it with DeleteDC.
HDC GdiCreateSurfaceDC(void* bits, int width, int height, int pitch, int bitsPerPixel,
                       DWORD redMask, DWORD greenMask, DWORD blueMask);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
int GetDeviceCaps(HDC hdc, int index);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);

// 32-bit BI_RGB DIB sections only (top-down with a negative height, else bottom-up).
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);
// Fills with a stock brush, inside the context's clip.
int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr);

// ---- Text ----

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, SIZE* size);
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths);
BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, INT* widths);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT c,
                 const INT* dx);
// Lines break at CR, LF and CR LF unless DT_SINGLELINE. With DT_CALCRECT the rectangle's
// right and bottom are set to fit the text and nothing is drawn; otherwise each line is
// drawn at the rectangle's left. Without DT_NOPREFIX "&x" shows x and "&&" one "&".
// Returns the text height, 0 on failure.
int DrawTextExW(HDC hdc, LPWSTR text, int c, LPRECT rc, UINT format, void* params);

// ---- Configuration ----

// The fontconfig file the stand-in resolves face names with. Looked for, in order, in
// $LUMO_FONTCONFIG_FILE, beside the executable ("fonts.conf"), and in the source tree.
// Returns the path used, empty when none was found (fontconfig's own set-up is then used).
std::string GdiFontConfigPath();
// The font file a face name resolves to (for tests and diagnostics), empty when none.
std::string GdiResolveFace(const char* faceName, bool bold, bool italic);
