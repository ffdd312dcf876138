#pragma once

namespace Lumo {

class CheckboxListener {
public:
  virtual ~CheckboxListener() = default;
  virtual void CheckboxChecked(int /*id*/, bool /*checked*/) {}
};

} // namespace Lumo
