#pragma once
// The contract between the Direct3D stand-in's front (states, checks, the log) and a
// back-end that draws. Included only by platform/d3d.

#include <memory>
#include <string>

#include "platform/d3d/D3D.h"

namespace Lumo {

// What a primitive is drawn with, resolved from the device's states.
struct D3DDrawState {
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE;
  DWORD destBlend = D3DBLEND_ZERO;
  bool linear = false;
  bool modulateAlpha = false; // ALPHAOP MODULATE (else the texture's alpha alone)
  IDirectDrawSurface7* texture = nullptr;
};

class D3DBackend {
public:
  virtual ~D3DBackend() = default;
  virtual const char* Name() const = 0;
  // False: the back-end cannot draw for a HAL device (CreateDevice refuses).
  virtual bool Accelerated() = 0;
  // The file that does the drawing (its date stands for the driver's).
  virtual std::string DriverFile();
  // The largest texture side (0: unknown).
  virtual int MaxTextureSize() { return 0; }
  // The device starts or stops drawing into a surface.
  virtual void Attach(IDirectDrawSurface7*) {}
  virtual void Detach(IDirectDrawSurface7*) {}
  virtual HRESULT Clear(IDirectDrawSurface7* target, DWORD color) = 0;
  virtual HRESULT Draw(IDirectDrawSurface7* target, D3DPRIMITIVETYPE type, const D3DTLVERTEX* v,
                       DWORD count, const D3DDrawState& state) = 0;
  // The scene ended: queued drawing completes.
  virtual void EndScene(IDirectDrawSurface7*) {}
};

std::unique_ptr<D3DBackend> CreateSoftD3DBackend();
std::unique_ptr<D3DBackend> CreateSdlD3DBackend(); // null when SDL offers no renderer

} // namespace Lumo
