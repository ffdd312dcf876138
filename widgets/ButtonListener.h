#pragma once
// What a button tells its owner. A button going down passes its id on to
// ButtonPressed unless the owner overrides ButtonDown.

namespace Lumo {

class ButtonListener {
public:
  virtual ~ButtonListener() = default;
  virtual void ButtonDown(int id, int /*clickCount*/) { ButtonPressed(id); }
  virtual void ButtonPressed(int /*id*/) {}
  virtual void ButtonClicked(int /*id*/) {}
  virtual void ButtonHeld(int /*id*/) {}
  virtual void ButtonMouseEnter(int /*id*/) {}
  virtual void ButtonMouseLeave(int /*id*/) {}
  virtual void ButtonMouseMove(int /*id*/, int /*x*/, int /*y*/) {}
};

} // namespace Lumo
