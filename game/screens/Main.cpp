// Entry point of the game: create the application, start it, run it, delete it.
#include "game/screens/GameApp.h"

int main() {
  auto* app = new Lumo::GameApp();
  app->Initialize();
  app->Run();
  delete app;
  return 0;
}
