#pragma once

namespace Lumo {

class SliderListener {
public:
  virtual ~SliderListener() = default;
  virtual void SliderValueChanged(int /*id*/, double /*value*/) {}
  virtual void SliderReleased(int /*id*/, double /*value*/) {}
};

} // namespace Lumo
