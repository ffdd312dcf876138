#pragma once
// Registered window messages posted to HWND_BROADCAST reach the windows of every
// process of this user that registered the same message, as on Windows: each such
// process listens on a datagram socket of its own in a private runtime folder.

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace Lumo {

struct ReceivedBroadcast {
  std::u16string name; // the registered name, case-folded
  WPARAM wParam;
  LPARAM lParam;
};

// Starts this process listening (once; again in a forked child).
void ListenForBroadcasts();
// Sends the message to every other listening process; stale sockets are removed.
void BroadcastToProcesses(const std::u16string& name, WPARAM wParam, LPARAM lParam);
// The broadcasts that arrived, without waiting.
std::vector<ReceivedBroadcast> TakeBroadcasts();

} // namespace Lumo
