#pragma once
// The message boxes of the developer and crash tools: MessageBoxA with no owner,
// unless a test has put a responder in.

#include <functional>
#include <string>

namespace Lumo {

using DebugBoxFunction = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
// Shows a box and returns the button's id (IDOK, IDYES, ...).
int ShowDebugBox(const std::string& text, const std::string& caption, unsigned flags);
// Replaces the boxes (tests); an empty function puts MessageBoxA back.
void SetDebugBoxFunction(DebugBoxFunction fn);
// True while a test's responder answers the boxes.
bool DebugBoxScripted();

} // namespace Lumo
