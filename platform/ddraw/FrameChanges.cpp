/*
 * Finds the changes in one pass over the rows and brings the kept picture up to date on the way.
 * Each differing row is narrowed to its changed bytes, which are copied at once, and its span in
 * pixels widens the open band or starts a new one. The next call then compares against this frame,
 * so rectangles a caller drops are not reported again.
 */
#include "platform/ddraw/FrameChanges.h"

#include <algorithm>
#include <cstring>

namespace Lumo {

namespace {

// The first and one past the last byte where two rows differ (they do differ).
void DifferingSpan(const uint8_t* a, const uint8_t* b, size_t n, size_t& first, size_t& end) {
  // Eight bytes at a time, then single bytes to the exact place: with 20 bytes differing at 9 and
  // 12, first is 9 and end is 13.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y)
      break;
  }
  while (i < n && a[i] == b[i])
    ++i;
  first = i;
  size_t j = n;
  for (; j >= first + 8; j -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + j - 8, 8);
    std::memcpy(&y, b + j - 8, 8);
    if (x != y)
      break;
  }
  while (j > first && a[j - 1] == b[j - 1])
    --j;
  end = j;
}

} // namespace

void TakeFrameChanges(uint8_t* kept, const uint8_t* frame, int pitch, int width, int height, int bytes,
                      std::vector<RECT>& out, int maxRects, int mergeGap) {
  out.clear();
  if (width <= 0 || height <= 0 || bytes <= 0)
    return;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
  bool open = false;
  RECT band{};
  for (int y = 0; y < height; ++y) {
    uint8_t* k = kept + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    const uint8_t* f = frame + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    if (std::memcmp(k, f, rowBytes) == 0)
      continue;
    size_t first = 0, end = 0;
    DifferingSpan(k, f, rowBytes, first, end);
    std::memcpy(k + first, f + first, end - first);
    const LONG left = static_cast<LONG>(first / static_cast<size_t>(bytes));
    // Rounded up so a partly changed pixel is covered: at 4 bytes a pixel, first 9 and end 13 give
    // left 2 and right 4.
    const LONG right = static_cast<LONG>((end + static_cast<size_t>(bytes) - 1) / static_cast<size_t>(bytes));
    // bottom is one past the last changed row, so this difference counts the unchanged rows
    // between.
    if (open && y - band.bottom < mergeGap) {
      band.left = std::min(band.left, left);
      band.right = std::max(band.right, right);
      band.bottom = y + 1;
      continue;
    }
    if (open)
      out.push_back(band);
    band = RECT{left, y, right, y + 1};
    open = true;
  }
  if (open)
    out.push_back(band);
  // Too many bands: the two with the fewest rows between them become one, until few
  // enough are left.
  const size_t limit = static_cast<size_t>(std::max(1, maxRects));
  while (out.size() > limit) {
    size_t best = 0;
    // The strict comparison joins the upper pair on a tie.
    for (size_t i = 1; i + 1 < out.size(); ++i)
      if (out[i + 1].top - out[i].bottom < out[best + 1].top - out[best].bottom)
        best = i;
    RECT& a = out[best];
    const RECT& b = out[best + 1];
    a = RECT{std::min(a.left, b.left), a.top, std::max(a.right, b.right), b.bottom};
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
}

} // namespace Lumo
