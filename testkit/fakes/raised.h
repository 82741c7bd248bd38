#pragma once
// The number of the error an action raised, or 0 when it raised none.

#include <functional>

#include "pc_viewer/runtime/raise.h"

namespace orlimba::fakes {

inline int errorRaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const RaisedError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace orlimba::fakes
