#pragma once
// What a list box reports: an entry chosen by a click (clickCount 2 for a double click)
// or by the Return key (clickCount 0).

namespace Lumo {

class ListListener {
public:
  virtual ~ListListener() = default;
  virtual void ListClicked(int /*id*/, int /*index*/, int /*clickCount*/) {}
};

} // namespace Lumo
