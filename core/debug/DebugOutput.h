#pragma once
// Debugger output of formatted texts. The output is on when LUMO_DEBUG is set (the
// text then also reaches stderr) or while a sink collects it; when it is off a call
// costs one test and formats nothing.

#include <functional>
#include <string>

#include "core/Common.h"

namespace Lumo {

// Formats like the wide printf (%s a wide string, %hs a narrow one), narrows the text
// (units of 256 and above give an empty text) and passes it to OutputDebugStringA.
void DebugPrint(const char16_t* format, ...);

// The same for a format text that comes from data: the arguments are checked against
// the conversions, and a mismatch gives the format text as it stands.
template <typename... Args>
void DebugPrintChecked(const char16_t* format, const Args&... args);

// True when a DebugPrint would reach anybody.
bool DebugOutputActive();
// Collects every DebugPrint text (tests); an empty function removes the sink.
void SetDebugPrintSink(std::function<void(const std::string&)> sink);

// Sends an already formatted narrow text (used by the checked form).
void DebugOutputText(const std::string& text);

template <typename... Args>
void DebugPrintChecked(const char16_t* format, const Args&... args) {
  if (!DebugOutputActive())
    return;
  DebugOutputText(WStringToString(WStrFormatChecked(format, args...)));
}

} // namespace Lumo
