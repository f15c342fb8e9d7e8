// SPDX-License-Identifier: GPL-2.0-or-later
// What the reader remembers from one call to the next lives in state objects, one for each
// subsystem that has any (ContentState, BrowserState, IntroState and the main sequence's
// ReaderState, which holds the others). A run creates them fresh; a subsystem reaches its
// own through InstalledState<ItsState>::Current(). A test creates the ones it exercises.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace klv5 {

// A fresh State, installed as the current one for as long as this object lives; the one
// installed before it is current again afterwards.
template <class State>
class InstalledState {
 public:
  InstalledState() : previous_(current_) { current_ = &state_; }
  ~InstalledState() { current_ = previous_; }
  InstalledState(const InstalledState&) = delete;
  InstalledState& operator=(const InstalledState&) = delete;

  State& operator*() { return state_; }
  State* operator->() { return &state_; }

  static State& Current() {
    if (!current_) {
      std::fputs("klv5: a subsystem ran without its state installed\n", stderr);
      std::abort();
    }
    return *current_;
  }

 private:
  State state_;
  State* previous_;
  inline static State* current_ = nullptr;
};

}  // namespace klv5
