// Entry point of the game. Until the game's screens exist it only reports what it is.
#include <cstdio>

int main() {
  std::printf("Pellam Orinth v1.1: the game's screens are not built yet.\n");
  return 0;
}
