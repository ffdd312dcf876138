/*
 * Declares the data and the two abstract interfaces a caller draws with, and holds no code of its
 * own. IDirect3D7 creates a device on a DirectDraw surface, and the drawing then goes through that
 * device. A caller sets the viewport, states and textures and draws vertex arrays between
 * BeginScene and EndScene. Settings stay on the device until changed, so a draw depends on the
 * calls before it.
 */
#pragma once
// Direct3D 7 as the renderer and the 3D test speak it: the HAL device on a DirectDraw
// surface, its caps, texture formats, viewport, render target, scenes, render and
// texture-stage states and pre-transformed, pre-lit primitives. Names, values,
// structures and result codes are the platform's; only what the program calls exists.

#include <cstdint>

#include "platform/ddraw/DDraw.h"
#include "platform/win32/WinTypes.h"

// ---- Result codes ----
constexpr HRESULT D3D_OK = 0;
// Built with DirectDraw's helper, so the failures of both interfaces share one numbering and can
// be compared as plain values.
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDDHResult(705);
constexpr HRESULT D3DERR_INITFAILED = MakeDDHResult(706);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDDHResult(736);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDDHResult(737);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDDHResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDDHResult(761);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeDDHResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeDDHResult(2079);

// Has the same value as D3D_OK, so an enumeration callback that returns D3D_OK stops the
// enumeration. To go on it must return D3DENUMRET_OK.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// ---- Primitives and vertices ----
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  // A list uses three vertices for each triangle, while strips and fans reuse two: 6 vertices make
  // 2 triangles in a list but 4 in a strip or fan.
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// A count kept from bit 8 upwards, not a flag: one set of texture coordinates.
constexpr DWORD D3DFVF_TEX1 = 0x100;
// Describes D3DTLVERTEX. The format fixes the order of the parts in memory, so this value and the
// structure must change together.
constexpr DWORD D3DFVF_TLVERTEX =
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1; // 0x1C4
constexpr DWORD D3DDP_WAIT = 0x1;

// Pre-transformed and pre-lit: screen position, 1/w, colours 0xAARRGGBB, one texture
// coordinate pair. Pixel centres lie on integer coordinates.
struct D3DTLVERTEX {
  float sx, sy, sz, rhw;
  // The top byte is alpha: 0x80FF0000 is red at about half opacity.
  DWORD color, specular;
  float tu, tv;
};

constexpr DWORD D3DCLEAR_TARGET = 0x1;

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

struct D3DVIEWPORT7 {
  DWORD dwX, dwY, dwWidth, dwHeight;
  float dvMinZ, dvMaxZ;
};

// ---- States ----
enum D3DRENDERSTATETYPE : DWORD {
  // The meaning of the value passed along depends on the state: the enable states take zero or
  // nonzero, the blend states a D3DBLEND, the cull mode a D3DCULL value.
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_LIGHTING = 137,
};

// Factors for source and destination, whose products are added. With SRCALPHA and INVSRCALPHA at
// alpha 0.25, source 200 over destination 100 gives 50 + 75 = 125.
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
};

constexpr DWORD D3DCULL_NONE = 1;

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
};

constexpr DWORD D3DTOP_SELECTARG1 = 2;
constexpr DWORD D3DTOP_MODULATE = 4;
constexpr DWORD D3DTADDRESS_CLAMP = 3;
constexpr DWORD D3DTFN_POINT = 1;
constexpr DWORD D3DTFN_LINEAR = 2;
constexpr DWORD D3DTFG_POINT = 1;
constexpr DWORD D3DTFG_LINEAR = 2;
// The mip filter numbers differ from the two above: 1 turns mipmapping off and point sampling is
// 2.
constexpr DWORD D3DTFP_NONE = 1;
constexpr DWORD D3DTFP_POINT = 2;

// ---- Caps ----
constexpr DWORD D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;

struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps, dwRasterCaps, dwZCmpCaps, dwSrcBlendCaps, dwDestBlendCaps, dwAlphaCmpCaps,
      dwShadeCaps, dwTextureCaps, dwTextureFilterCaps, dwTextureBlendCaps, dwTextureAddressCaps,
      dwStippleWidth, dwStippleHeight;
};

// The fields of the device description the program reads, in the platform's order.
struct D3DDEVICEDESC7 {
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMinTextureWidth, dwMinTextureHeight;
  DWORD dwMaxTextureWidth, dwMaxTextureHeight;
  DWORD dwMaxTextureRepeat;
  DWORD dwMaxTextureAspectRatio;
  DWORD dwMaxAnisotropy;
  GUID deviceGUID;
};

using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);

// ---- Interfaces ----
struct IDirect3DDevice7 : IUnknown {
  virtual HRESULT GetCaps(D3DDEVICEDESC7* desc) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) = 0;
  // A count of 0 with null rects clears the whole target. With D3DCLEAR_TARGET alone, z and
  // stencil have no effect.
  virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, DWORD color, float z,
                        DWORD stencil) = 0;
  virtual HRESULT SetViewport(D3DVIEWPORT7* viewport) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  // A null texture unbinds the stage.
  virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                       DWORD value) = 0;
  // count is the number of vertices, not of primitives, and fvf must match the layout behind the
  // untyped pointer.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count,
                                DWORD flags) = 0;
};

struct IDirect3D7 : IUnknown {
  virtual HRESULT CreateDevice(REFIID device, IDirectDrawSurface7* target,
                               IDirect3DDevice7** out) = 0;
};

extern const IID IID_IDirect3DHALDevice;
