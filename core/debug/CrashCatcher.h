#pragma once
// The crash catcher: any fault nothing else handles ends here. The faulting process
// only records the fault (see platform/crash) and re-runs the program in report
// mode; the report process formats the report, copies it to the clipboard, writes
// "crash.txt", shows it and, when a report server is set, offers to send it.

#include <cstdint>
#include <string>
#include <vector>

namespace Lumo {

class LumoAppBase;
class HTTPTransfer;

class CrashCatcher {
public:
  // Installs the catcher for the whole process; the report process is this program
  // run again with kReportOption. Safe to call more than once.
  static void Install();
  // The same with another report command (first item the program's path).
  static void Install(const std::vector<std::string>& reportArgs);
  static constexpr const char* kReportOption = "--lumo-crash-report";

  // Gives the calling thread an alternate stack, so a stack overflow on it is
  // reported too (the installing thread has one already).
  static void PrepareThread();

  // The application object: set by its constructor, null again at its destruction.
  static void SetApplication(LumoAppBase* app);
  static LumoAppBase* GetApplication();
  // Copies the application's crash lines, extra form fields, attachment path and
  // names for the report; the fault itself cannot call into the application.
  static void UpdateApplicationSnapshot();
  // The report server address (empty: no upload offered).
  static void SetReportServerAddress(const std::string& address);

  // The "-crash" option: enters the catcher at once with an access violation.
  [[noreturn]] static void SimulateCrash();

  // True when the command line asks for report mode. The program's entry point calls
  // RunReportMode() first thing when it does.
  static bool IsReportMode(int argc, char** argv);
  // Reports the fault recorded in the dump named by LUMO_CRASH_DUMP, then ends the
  // process as the fault would have.
  [[noreturn]] static void RunReportMode();
  // The report of one dump file; returns the signal to end with (0: none, -1: the
  // dump could not be read).
  static int RunReport(const std::string& dumpPath);

  // "Linux Ver: ..." of this machine.
  static std::string SystemLine();
  // A symbol of the loaded module at path, for an offset into its file.
  static bool LookupSymbol(const std::string& path, uint64_t fileOffset, std::string& name, uint64_t& disp);

  static constexpr const char* kReportHeader = "An unexpected error has occured!";
  static constexpr const char* kDetailsHeader =
      "Please help out by providing as much information as you can about this crash.";
  static constexpr const char* kConnectFailed = "Failed to connect to server.";
  // Without a display nobody can press the progress window's "Abort": an upload is
  // given up after this long.
  static constexpr int kSubmitPatienceMs = 60000;

  // The report windows: on screen (the report, the details with the user's
  // description, the upload's progress with "Abort"), or without a display as
  // message boxes on stderr. Public for tests.
  struct ReportState {
    std::string report, errorTitle, userText, attachmentPath, server;
    bool hasApp = false, attach = false;
    std::string product, version;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  static void ShowReportWindows(const ReportState& state, HTTPTransfer& transfer);
  // The windows on screen; false when no window can be made.
  static bool ShowReportWindowsOnScreen(ReportState state, HTTPTransfer& transfer);
  static std::string BuildSubmitRequest(const ReportState& state);
};

} // namespace Lumo
