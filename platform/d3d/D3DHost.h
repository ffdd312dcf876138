#pragma once
// How the Direct3D stand-in meets the machine and the tests: the back-end that draws
// (SDL_Renderer on its OpenGL back-ends, or the software reference), the device's
// reported limits and formats, and the test switches (failures on request, a call log
// with the vertices of every primitive).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/D3D.h"

namespace Lumo {

// Makes DirectDraw 7 objects answer IID_IDirect3D7 (once; later calls do nothing).
void RegisterDirect3D();

struct D3DConfig {
  // "sdl" (SDL_Renderer, accelerated back-ends only), "soft" (the software reference,
  // drawing straight into the surfaces' memory) or "off" (no Direct3D). Empty: the
  // setting LUMO_D3D, else "sdl" on the SDL host and "soft" on others.
  std::string backend;
  // The limits GetCaps reports; a maximum of -1 takes the back-end's.
  int minTextureWidth = 1, minTextureHeight = 1;
  int maxTextureWidth = -1, maxTextureHeight = -1;
  int maxTextureAspect = 0;
  // The texture formats offered, as DDPIXELFORMAT bit depths with their masks: bit 0
  // A8R8G8B8, bit 1 A4R4G4B4, bit 2 R5G6B5, bit 3 Palette8.
  uint32_t formats = 0x7;
  bool alphaPalette = false;
};
D3DConfig& GetD3DConfig();

// The name of the back-end in use ("sdl", "soft", "off") and, for SDL, the renderer's.
std::string D3DBackendName();

namespace D3DTest {
// The named device call ("QueryInterface", "CreateDevice", "GetCaps",
// "EnumTextureFormats", "SetRenderTarget", "BeginScene", "Clear", "SetRenderState",
// "SetTextureStageState", "SetTexture", "DrawPrimitive") answers hr after `skip`
// calls pass, `times` times (-1: always).
void FailCall(const std::string& call, HRESULT hr, int skip = 0, int times = 1);
struct Primitive {
  D3DPRIMITIVETYPE type;
  std::vector<D3DTLVERTEX> vertices;
  IDirectDrawSurface7* texture;
};
// Called with the render target at the end of every scene, after the back-end drew it:
// a test may change the rendered pixels, as a faulty driver would. Empty: none.
void AfterScene(std::function<void(IDirectDrawSurface7* target)> hook);
void EnableLog(bool on);
// "BeginScene", "SetRenderState 19 5", "SetTextureStageState 0 17 1", "SetTexture",
// "SetTexture NULL", "DrawPrimitive 5 4", ...
std::vector<std::string>& Log();
std::vector<Primitive>& Primitives();
int LiveDevices();
// Clears failures, the log and the configuration (the back-end stays).
void Reset();
// Drops the back-end; the next use makes the named one ("" : the default choice).
void UseBackend(const std::string& name);
} // namespace D3DTest

} // namespace Lumo
