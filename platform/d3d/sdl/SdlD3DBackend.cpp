// The Direct3D stand-in over SDL_Renderer: a hidden window with an OpenGL renderer
// draws each render target into a target texture and each texture surface from an
// SDL texture. The DirectDraw memory of a render target stays the copy everyone else
// sees: it is read back before anyone reads or writes it after drawing, and uploaded
// again before drawing after anyone wrote it. SDL is called on the main thread only
// (the thread that made the renderer).

#include <SDL.h>
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d/D3DBackend.h"
#include "platform/d3d/D3DPixels.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/win32/WinBase.h"

namespace Lumo {
namespace {

using namespace D3DPixels;

// Draws primitives into one texture per attached render target and keeps that texture and the
// surface's memory in step with two dirty flags. Attach creates the entry, Prepare uploads newer
// memory before drawing, Clear and Draw mark the texture as newer, and Fetch or Detach reads it
// back. Source textures are made on first use by TextureOf and uploaded again after Changed. The
// surfaces report through Fetch, Changed and Gone because the back-end registers as their home.
// Work on the renderer belongs to the constructing thread; textures and surfaces given up
// elsewhere wait in lists for it.
SDL_BlendFactor FactorOf(DWORD f) {
  switch (f) {
  case D3DBLEND_ZERO:
    return SDL_BLENDFACTOR_ZERO;
  case D3DBLEND_SRCCOLOR:
    return SDL_BLENDFACTOR_SRC_COLOR;
  case D3DBLEND_INVSRCCOLOR:
    return SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
  case D3DBLEND_SRCALPHA:
    return SDL_BLENDFACTOR_SRC_ALPHA;
  case D3DBLEND_INVSRCALPHA:
    return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
  default:
    return SDL_BLENDFACTOR_ONE;
  }
}

// Chooses SDL's built-in modes where they match and composes the rest, with the same factors for
// colour and alpha. ONE with ONE, for example, becomes a composed mode. Whether the renderer
// supports a composed mode shows when it is set, and Draw reports a refusal there.
SDL_BlendMode BlendOf(const D3DDrawState& st) {
  if (!st.blend) return SDL_BLENDMODE_NONE;
  if (st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA)
    return SDL_BLENDMODE_BLEND;
  if (st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_ONE) return SDL_BLENDMODE_ADD;
  return SDL_ComposeCustomBlendMode(FactorOf(st.srcBlend), FactorOf(st.destBlend),
                                    SDL_BLENDOPERATION_ADD, FactorOf(st.srcBlend),
                                    FactorOf(st.destBlend), SDL_BLENDOPERATION_ADD);
}

// Call it straight after the failing SDL function, since a later one may replace the error text.
// It just writes a debug line; the caller still has to handle the failure.
void Fail(const char* what) {
  std::string line = std::string("Direct3D over SDL: ") + what + ": " + SDL_GetError() + "\n";
  OutputDebugStringA(line.c_str());
}

// Plays two parts: the drawing back-end for the device, and the home that surfaces call when their
// memory is read, changed or released.
class SdlBackend final : public D3DBackend, public DDrawSurfaceHome {
public:
  // Tries the renderers in order of preference and keeps the first that works. On failure the
  // object still exists with a null renderer, which makes Accelerated answer false.
  SdlBackend() : mMain(std::this_thread::get_id()) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Fail("no video");
        return;
      }
      // Remembered so that the destructor shuts down the video subsystem just when it was started
      // here.
      mOwnVideo = true;
    }
    // Only the OpenGL back-ends count: SDL's software renderer cannot blend as the
    // device must, so a machine that has nothing else gets no 3D.
    for (const char* wanted : {"opengl", "opengles2"}) {
      int index = -1;
      for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, wanted) == 0) index = i;
      }
      // This SDL build lacks the driver, so the next one is tried.
      if (index < 0) continue;
      // The ES flavour for the ES renderer only, and the hint as it was afterwards.
      const char* was = SDL_GetHint(SDL_HINT_OPENGL_ES_DRIVER);
      // Copied because SDL may free the returned text when the hint is set below.
      std::string before = was ? was : "";
      SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, SDL_strcmp(wanted, "opengles2") == 0 ? "1" : "0");
      // The window is never shown; it exists to give the renderer an OpenGL context. The hint has
      // to be in place at this point.
      mWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
      SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, was ? before.c_str() : nullptr);
      if (!mWindow) {
        Fail("window");
        continue;
      }
      mRenderer =
          SDL_CreateRenderer(mWindow, index, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      SDL_RendererInfo info;
      // The flags are read back from the finished renderer, because drawing into surfaces depends
      // on target textures.
      if (mRenderer && SDL_GetRendererInfo(mRenderer, &info) == 0 &&
          (info.flags & SDL_RENDERER_ACCELERATED) && (info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        // One number has to hold for both sides, so the smaller wins: 16384 by 8192 gives 8192.
        mMaxTexture = std::min(info.max_texture_width, info.max_texture_height);
        mName = std::string("sdl ") + info.name;
        // The OpenGL implementation's own name: the adapter's description carries it,
        // so the card lists can tell a processor-drawn OpenGL from a graphics card.
        using GetString = const unsigned char* (*)(unsigned int);
        // Asked right after the renderer is made, while its OpenGL context is current. If the
        // function or its answer is missing, the name stays at SDL's own, such as "sdl opengl".
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (const unsigned char* gl = get ? get(0x1F01 /* GL_RENDERER */) : nullptr)
          mName += std::string(": ") + reinterpret_cast<const char*>(gl);
        return;
      }
      Fail("renderer");
      // Both are given up before the next driver is tried, the renderer ahead of the window it
      // draws to.
      if (mRenderer) SDL_DestroyRenderer(mRenderer);
      mRenderer = nullptr;
      SDL_DestroyWindow(mWindow);
      mWindow = nullptr;
    }
  }
  // Surfaces are told first that they have no home, so that they do not call a destroyed object.
  // Textures go before the renderer that owns them, and the renderer before its window.
  ~SdlBackend() override {
    for (auto& t : mTargets) {
      SetDDrawSurfaceHome(t.first, nullptr);
      Destroy(t.second);
    }
    for (auto& t : mTextures) {
      SetDDrawSurfaceHome(t.first, nullptr);
      if (t.second.tex) SDL_DestroyTexture(t.second.tex);
    }
    FreeDoomed();
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    if (mOwnVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  const char* Name() const override { return mName.c_str(); }
  bool Accelerated() override { return mRenderer != nullptr; }
  int MaxTextureSize() override { return mMaxTexture; }
  // Asks the dynamic loader which file holds SDL_CreateRenderer. If it cannot tell, the path of
  // the running program serves instead.
  std::string DriverFile() override {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&SDL_CreateRenderer), &info) && info.dli_fname)
      return info.dli_fname;
    return D3DBackend::DriverFile();
  }

  void Attach(IDirectDrawSurface7* surface) override {
    // A new surface may have the address of a released one. Stale entries must go first, or it
    // would inherit the old textures.
    Forget();
    Target& t = mTargets[surface];
    // Several devices may share a target; the first one registers the home and marks the memory as
    // newer, so that existing pixels are uploaded before drawing.
    if (t.users++ == 0) {
      t.memDirty = true;
      SetDDrawSurfaceHome(surface, this);
    }
  }
  void Detach(IDirectDrawSurface7* surface) override {
    auto it = mTargets.find(surface);
    // An unknown surface is ignored, and the textures stay while another device still uses the
    // target.
    if (it == mTargets.end() || --it->second.users > 0) return;
    // Has to precede Destroy, or drawing not yet copied to memory would be lost.
    ReadBack(surface, it->second);
    SetDDrawSurfaceHome(surface, nullptr);
    Destroy(it->second);
    mTargets.erase(it);
  }

  // DDrawSurfaceHome
  void Fetch(IDirectDrawSurface7* surface) override {
    // Forgetting destroys textures, so another thread leaves it for later.
    if (OnMain()) Forget();
    auto it = mTargets.find(surface);
    if (it != mTargets.end()) ReadBack(surface, it->second);
  }
  // Just sets a flag; the upload waits until the surface is next drawn into or from. Many writes
  // in a row thus cost one upload.
  void Changed(IDirectDrawSurface7* surface) override {
    if (auto it = mTargets.find(surface); it != mTargets.end())
      it->second.memDirty = true;
    else if (auto tt = mTextures.find(surface); tt != mTextures.end())
      tt->second.dirty = true;
  }
  void Gone(IDirectDrawSurface7* surface) override {
    // Any thread may release a surface; the main thread forgets it at its next call.
    std::lock_guard<std::mutex> g(mGoneLock);
    mGone.push_back(surface);
  }
  void Forget() {
    std::vector<IDirectDrawSurface7*> gone;
    {
      // The list is swapped out under the lock and worked through after it, so releasing threads
      // wait briefly.
      std::lock_guard<std::mutex> g(mGoneLock);
      gone.swap(mGone);
    }
    for (IDirectDrawSurface7* s : gone)
      Drop(s);
    FreeDoomed();
  }
  // The surface is already gone: its pointer serves as a map key and must not be followed, so
  // nothing is read back.
  void Drop(IDirectDrawSurface7* surface) {
    if (auto it = mTargets.find(surface); it != mTargets.end()) {
      Doom(it->second.tex);
      Doom(it->second.staging);
      mTargets.erase(it);
    } else if (auto tt = mTextures.find(surface); tt != mTextures.end()) {
      Doom(tt->second.tex);
      mTextures.erase(tt);
    }
  }

  HRESULT Clear(IDirectDrawSurface7* target, DWORD color) override {
    // The old contents are not uploaded, since the clear overwrites all of them.
    Target* t = Prepare(target, false);
    if (!t) return D3DERR_INITFAILED;
    SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(mRenderer, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                           color >> 24);
    SDL_RenderClear(mRenderer);
    t->memDirty = false;
    // From here the memory is out of date until ReadBack copies the texture.
    t->gpuDirty = true;
    return D3D_OK;
  }

  // Lines go through SDL's line calls, everything else through SDL_RenderGeometry. Both depend on
  // the front having dropped calls with too few vertices.
  HRESULT Draw(IDirectDrawSurface7* target, D3DPRIMITIVETYPE type, const D3DTLVERTEX* v,
               DWORD count, const D3DDrawState& st) override {
    Target* t = Prepare(target, true);
    if (!t) return D3DERR_INITFAILED;
    SDL_BlendMode blend = BlendOf(st);
    if (type == D3DPT_LINESTRIP || type == D3DPT_LINELIST) {
      std::vector<SDL_FPoint> points(count);
      // The same half-pixel shift as for the triangles below.
      for (DWORD i = 0; i < count; ++i)
        points[i] = SDL_FPoint{v[i].sx + 0.5f, v[i].sy + 0.5f};
      // SDL draws lines in one colour, so the first vertex's colour holds for all of them.
      DWORD c = v[0].color;
      if (SDL_SetRenderDrawBlendMode(mRenderer, blend) != 0)
        return D3DERR_UNSUPPORTEDALPHAOPERATION;
      SDL_SetRenderDrawColor(mRenderer, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
      int r = type == D3DPT_LINESTRIP
                  ? SDL_RenderDrawLinesF(mRenderer, points.data(), static_cast<int>(count))
                  : 0;
      // A line list takes vertices in pairs: five of them give 0-1 and 2-3, and the last is left
      // out. The results are combined so that one failed line fails the call.
      for (DWORD i = 0; type == D3DPT_LINELIST && i + 1 < count; i += 2)
        r |= SDL_RenderDrawLineF(mRenderer, points[i].x, points[i].y, points[i + 1].x,
                                 points[i + 1].y);
      t->gpuDirty = true;
      return r == 0 ? D3D_OK : D3DERR_INITFAILED;
    }
    // SDL takes the blend mode from the texture when there is one and from the renderer otherwise,
    // so it is set on whichever applies. Filter and blend are set at each draw because the cached
    // texture may be used with other states in between.
    SDL_Texture* tex = nullptr;
    if (st.texture) {
      tex = TextureOf(st.texture);
      if (!tex) return DDERR_INVALIDOBJECT;
      SDL_SetTextureScaleMode(tex, st.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      if (SDL_SetTextureBlendMode(tex, blend) != 0) return D3DERR_UNSUPPORTEDALPHAOPERATION;
    } else if (SDL_SetRenderDrawBlendMode(mRenderer, blend) != 0) {
      return D3DERR_UNSUPPORTEDALPHAOPERATION;
    }
    // Direct3D puts pixel centres on integer coordinates, OpenGL half a pixel further.
    std::vector<SDL_Vertex> verts(count);
    for (DWORD i = 0; i < count; ++i) {
      DWORD c = v[i].color;
      // SDL multiplies the texture by the vertex colour. An alpha of 255 therefore leaves the
      // texture's alpha alone, while red, green and blue still modulate.
      uint8_t a = (tex && !st.modulateAlpha) ? 255 : static_cast<uint8_t>(c >> 24);
      verts[i].position = SDL_FPoint{v[i].sx + 0.5f, v[i].sy + 0.5f};
      verts[i].color = SDL_Color{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                 static_cast<uint8_t>(c), a};
      verts[i].tex_coord = SDL_FPoint{v[i].tu, v[i].tv};
    }
    // SDL knows just triangle lists. Four vertices become 0,1,2 and 1,2,3 as a strip, or 0,1,2 and
    // 0,2,3 as a fan; a list needs no indices.
    std::vector<int> indices;
    if (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) {
      for (DWORD i = 0; i + 2 < count; ++i) {
        if (type == D3DPT_TRIANGLESTRIP) {
          indices.insert(indices.end(), {int(i), int(i + 1), int(i + 2)});
        } else {
          indices.insert(indices.end(), {0, int(i + 1), int(i + 2)});
        }
      }
    }
    // Without indices SDL refuses a count that is not a multiple of three, so a list of 7 vertices
    // is cut to 6.
    int n = static_cast<int>(type == D3DPT_TRIANGLELIST ? count - count % 3 : count);
    int r = SDL_RenderGeometry(mRenderer, tex, verts.data(), n,
                               indices.empty() ? nullptr : indices.data(),
                               static_cast<int>(indices.size()));
    // Set before the result is looked at, so that a failed call also leads to a read-back.
    t->gpuDirty = true;
    if (r != 0) {
      Fail("RenderGeometry");
      return D3DERR_INITFAILED;
    }
    return D3D_OK;
  }

  void EndScene(IDirectDrawSurface7*) override {
    // SDL queues its drawing; this sends it to OpenGL. Pixels reach the surface's memory later,
    // when Fetch or Detach asks for them.
    if (OnMain() && mRenderer) SDL_RenderFlush(mRenderer);
  }

private:
  // The pair of textures behind one render target. It starts with the memory as the newer side, so
  // the first draw uploads it.
  struct Target {
    int users = 0;
    SDL_Texture* tex = nullptr;
    // A streaming texture that carries memory to the target; Prepare makes it when it is first
    // needed.
    SDL_Texture* staging = nullptr;
    bool memDirty = true;  // the memory holds what the texture lacks
    bool gpuDirty = false; // the texture holds what the memory lacks
  };
  struct Texture {
    SDL_Texture* tex = nullptr;
    bool dirty = true;
  };

  bool OnMain() const { return std::this_thread::get_id() == mMain; }

  // SDL textures may be destroyed on the main thread alone, so other threads queue them for
  // FreeDoomed. Null is accepted.
  void Doom(SDL_Texture* tex) {
    if (!tex) return;
    if (OnMain())
      SDL_DestroyTexture(tex);
    else
      mDoomed.push_back(tex);
  }
  void FreeDoomed() {
    for (SDL_Texture* t : mDoomed)
      SDL_DestroyTexture(t);
    mDoomed.clear();
  }
  void Destroy(Target& t) {
    Doom(t.tex);
    Doom(t.staging);
    // Nulled so that a second call finds nothing to free.
    t.tex = t.staging = nullptr;
  }

  // The target texture, current and up to date with the memory, ready to draw into.
  Target* Prepare(IDirectDrawSurface7* surface, bool keep) {
    // On another thread drawing is refused, and Clear and Draw report D3DERR_INITFAILED.
    if (!mRenderer || !OnMain()) return nullptr;
    Forget();
    auto it = mTargets.find(surface);
    if (it == mTargets.end()) return nullptr;
    Target& t = it->second;
    DDrawSurfaceMemory m;
    if (!GetDDrawSurfaceMemory(surface, m)) return nullptr;
    if (!t.tex) {
      t.tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                m.width, m.height);
      if (!t.tex) {
        Fail("target texture");
        return nullptr;
      }
      // A new target texture has no defined contents, so the memory counts as newer whatever the
      // flag said.
      t.memDirty = true;
    }
    // Binding is skipped when the texture is already current, which spares SDL a change of target
    // between primitives.
    if (SDL_GetRenderTarget(mRenderer) != t.tex && SDL_SetRenderTarget(mRenderer, t.tex) != 0) {
      Fail("render target");
      return nullptr;
    }
    // Memory reaches the target texture by drawing the staging texture over it with blending off.
    // With keep false this is left out, because the caller is about to overwrite everything.
    if (t.memDirty && keep) {
      if (!t.staging)
        t.staging = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, m.width, m.height);
      if (t.staging) {
        Upload(t.staging, m, true);
        SDL_SetTextureBlendMode(t.staging, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(mRenderer, t.staging, nullptr, nullptr);
      }
    }
    t.memDirty = false;
    return &t;
  }

  // This layout matches SDL's ARGB8888 apart from the top byte, so rows can be passed on without
  // converting each pixel.
  static bool IsX8R8G8B8(const DDrawSurfaceMemory& m) {
    return m.bpp == 32 && m.rMask == 0xFF0000 && m.gMask == 0xFF00 && m.bMask == 0xFF;
  }

  // Brings surface memory into an ARGB8888 texture. With opaque set, the alpha byte becomes 255,
  // as render targets need, since their top byte may hold anything; source textures keep their
  // alpha.
  void Upload(SDL_Texture* tex, const DDrawSurfaceMemory& m, bool opaque) {
    if (IsX8R8G8B8(m) && !opaque) {
      SDL_UpdateTexture(tex, nullptr, m.pixels, m.pitch);
      return;
    }
    // The buffer is reused between uploads and read-backs. Its rows are packed, so its pitch is
    // width times 4, whatever the surface's pitch is.
    mScratch.resize(static_cast<size_t>(m.width) * m.height);
    if (IsX8R8G8B8(m)) {
      for (int y = 0; y < m.height; ++y) {
        const auto* in =
            reinterpret_cast<const uint32_t*>(m.pixels + static_cast<size_t>(y) * m.pitch);
        uint32_t* out = mScratch.data() + static_cast<size_t>(y) * m.width;
        for (int x = 0; x < m.width; ++x)
          out[x] = in[x] | 0xFF000000u;
      }
      SDL_UpdateTexture(tex, nullptr, mScratch.data(), m.width * 4);
      return;
    }
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        // For example, the R5G6B5 pixel 0xF800 widens to 0xFFFF0000.
        uint32_t c = ToArgb(m, Get(m, x, y));
        mScratch[static_cast<size_t>(y) * m.width + x] = opaque ? c | 0xFF000000u : c;
      }
    SDL_UpdateTexture(tex, nullptr, mScratch.data(), m.width * 4);
  }

  void ReadBack(IDirectDrawSurface7* surface, Target& t) {
    // Nothing to do unless the texture is newer. On another thread the flag stays set, so a later
    // fetch on the main thread still copies.
    if (!t.gpuDirty || !t.tex || !OnMain()) return;
    DDrawSurfaceMemory m;
    if (!GetDDrawSurfaceMemory(surface, m)) return;
    // SDL reads from the current target, so this one is bound for the copy and the former one put
    // back; a fetch may come between two draws into another surface.
    SDL_Texture* old = SDL_GetRenderTarget(mRenderer);
    SDL_SetRenderTarget(mRenderer, t.tex);
    mScratch.resize(static_cast<size_t>(m.width) * m.height);
    if (IsX8R8G8B8(m)) {
      // Straight into the surface rows.
      if (SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, m.pixels, m.pitch) !=
          0)
        Fail("read back");
    } else if (SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, mScratch.data(),
                                    m.width * 4) == 0) {
      // Other formats are converted pixel by pixel: 0xFF00FF00 becomes 0x07E0 in R5G6B5.
      for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
          Put(m, x, y, FromArgb(m, mScratch[static_cast<size_t>(y) * m.width + x] | 0xFF000000u));
    } else {
      Fail("read back");
    }
    SDL_SetRenderTarget(mRenderer, old);
    t.gpuDirty = false;
  }

  // Returns the cached SDL texture for a surface, or null if its memory or a texture cannot be
  // had. A new entry starts dirty, so its pixels are uploaded in the same call.
  SDL_Texture* TextureOf(IDirectDrawSurface7* surface) {
    auto it = mTextures.find(surface);
    if (it == mTextures.end()) {
      DDrawSurfaceMemory m;
      if (!GetDDrawSurfaceMemory(surface, m)) return nullptr;
      Texture t;
      t.tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                m.width, m.height);
      if (!t.tex) return nullptr;
      it = mTextures.emplace(surface, t).first;
      // Needed to hear of later writes through Changed and of the release through Gone.
      SetDDrawSurfaceHome(surface, this);
    }
    if (it->second.dirty) {
      DDrawSurfaceMemory m;
      // Not opaque: the surface's own alpha is what blending and alpha operations work with.
      if (GetDDrawSurfaceMemory(surface, m)) Upload(it->second.tex, m, false);
      it->second.dirty = false;
    }
    return it->second.tex;
  }

  std::thread::id mMain;
  bool mOwnVideo = false;
  SDL_Window* mWindow = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  int mMaxTexture = 0;
  std::string mName = "sdl";
  // Both maps use surface pointers as keys without holding references, so entries must be dropped
  // once Gone has reported a surface.
  std::map<IDirectDrawSurface7*, Target> mTargets;
  std::map<IDirectDrawSurface7*, Texture> mTextures;
  std::vector<SDL_Texture*> mDoomed;
  std::vector<uint32_t> mScratch;
  // Guards mGone alone; the maps and textures are not covered by it.
  std::mutex mGoneLock;
  std::vector<IDirectDrawSurface7*> mGone;
};

} // namespace

std::unique_ptr<D3DBackend> CreateSdlD3DBackend() {
  // The object is returned even if no renderer could be made; callers learn that from Accelerated.
  return std::make_unique<SdlBackend>();
}

} // namespace Lumo
