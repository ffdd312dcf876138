#pragma once
// Every picture of the game, drawn by code, and the list of where each one goes:
// a group of the resource manifest, or the game's own image table.

#include <cstdint>
#include <string>
#include <vector>

namespace ContentGen {

struct ImageEntry {
  std::string group;  // manifest group; empty for the image table
  std::string id;     // manifest id (without prefix) or image table name
  std::string folder; // below the data folder, "/" separated
  std::string file;   // file name without extension
  int cols = 1, rows = 1; // cell grid given in the manifest
};

struct ArtFonts {
  std::string regular; // TrueType files
  std::string bold;
};

// The colour a finished picture shows for an art colour: palette, colour and shade
// (0 brightest to 3 darkest), as the game darkens its art tiles.
uint32_t ArtColourArgb(int palette, int colour, int shade);

// Side of one cell of the play grid of each size.
int GridCellSize(int size);

// Draws every picture below dataDir; false with the reason in error.
bool DrawAllImages(const std::string& dataDir, const ArtFonts& fonts, std::vector<ImageEntry>& images,
                   std::string& error);

} // namespace ContentGen
