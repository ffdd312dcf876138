#pragma once
// An image cut into texture pieces the device accepts, each filled from the image's
// pixels in one pixel format chosen for the image.

#include <cstdint>
#include <vector>

#include "platform/d3d/D3D.h"

namespace Lumo {

class D3DInterface;
class MemoryImage;

struct TexturePiece {
  IDirectDrawSurface7* mTexture = nullptr; // one reference
  int mWidth = 0;
  int mHeight = 0;
};

class ImageTextures {
public:
  ImageTextures();
  ~ImageTextures();
  ImageTextures(const ImageTextures&) = delete;
  ImageTextures& operator=(const ImageTextures&) = delete;

  void ReleaseTextures();
  // Remakes or refills the textures unless they match the image.
  void CheckCreateTextures(MemoryImage* image, D3DInterface* renderer);
  void CreateTextures(MemoryImage* image, D3DInterface* renderer);
  void ComputePieces(MemoryImage* image);
  IDirectDrawSurface7* GetTexture(int y, int x, int& width, int& height, float& u1, float& v1,
                                  float& u2, float& v2);
  bool Current(const MemoryImage* image) const;

  std::vector<TexturePiece> mTextures;
  IDirectDrawPalette* mPalette = nullptr;
  int mWidth = 0, mHeight = 0;
  int mColumns = 0, mRows = 0;
  int mTexPieceWidth = 64, mTexPieceHeight = 64;
  int mBitsChangedCount = 0;
  int mTexMemSize = 0;
  float mMaxTotalU = 0.0f, mMaxTotalV = 0.0f;
  int mPixelFormat = 0;
  uint32_t mImageFlags = 0;
};

// The texture size for an area of w x h (in-out).
void ChooseTextureSize(int& width, int& height, bool powerOfTwo, uint32_t flags);
// The piece-size table entry of n (0 to 1023).
int PieceSizeTableEntry(int n);
// The bytes of one texel of a format.
int BytesPerTexel(int format);

} // namespace Lumo
