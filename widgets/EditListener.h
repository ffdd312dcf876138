#pragma once
// What an edit field reports, and the three vetoes its owner may use.

#include <string>

namespace Lumo {

class EditListener {
public:
  virtual ~EditListener() = default;
  virtual void EditTextEntered(int /*id*/, const std::u16string& /*text*/) {}
  virtual bool AllowKey(int /*id*/, int /*keyCode*/) { return true; }
  virtual bool AllowChar(int /*id*/, char16_t /*ch*/) { return true; }
  virtual bool AllowText(int /*id*/, const std::u16string& /*newText*/) { return true; }
};

} // namespace Lumo
