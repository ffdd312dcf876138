#pragma once
// What changed between two frames of one size and format: bands of rows that differ,
// each with the columns that differ in it. Presenting sends only those.

#include <cstdint>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace Lumo {

// Compares `frame` with `kept` (both width x height pixels of `bytes` bytes, rows
// `pitch` bytes apart) and copies what differs into `kept`, so it holds `frame`
// afterwards. `out` gets the changed parts as at most `maxRects` rectangles, in
// pixels, top to bottom; empty when the pictures are the same. Bands of changed rows
// closer than `mergeGap` unchanged rows are joined into one.
void TakeFrameChanges(uint8_t* kept, const uint8_t* frame, int pitch, int width, int height, int bytes,
                      std::vector<RECT>& out, int maxRects = 8, int mergeGap = 8);

} // namespace Lumo
