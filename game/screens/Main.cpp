// Entry point of the game: create the application, start it, run it, delete it.
// The same program, started by the crash catcher in report mode, reports a crash.
#include "core/debug/CrashCatcher.h"
#include "game/screens/GameApp.h"

int main(int argc, char** argv) {
  if (Lumo::CrashCatcher::IsReportMode(argc, argv))
    Lumo::CrashCatcher::RunReportMode();
  Lumo::CrashCatcher::Install();
  auto* app = new Lumo::GameApp();
  app->Initialize();
  app->Run();
  delete app;
  return 0;
}
