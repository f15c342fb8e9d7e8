// SPDX-License-Identifier: GPL-2.0-or-later
// A machine on a virtual clock, installed for the services, for unit tests. The sound kit is
// reset when it comes and before it goes, so that no test sees what another left in the kit.
// A script that does not parse fails the test that gave it, which then runs on with none.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backends/headless/headless_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5::test {

class VirtualPc {
 public:
  explicit VirtualPc(const std::string& script = "", MachineConfig config = {}, std::string dumpDir = "") {
    std::string error;
    auto parsed = ParseHeadlessScript(script, &error);
    if (!parsed) ADD_FAILURE() << "the script does not parse: " << error;
    backend_ = std::make_unique<HeadlessBackend>(parsed ? std::move(*parsed) : HeadlessScript{}, std::move(dumpDir));
    machine_ = std::make_unique<Machine>(*backend_, config);
    InstallMachine(machine_.get());
    SoundKitReset();
  }
  ~VirtualPc() {
    SoundKitReset();
    InstallMachine(nullptr);
  }

  Machine& machine() { return *machine_; }
  HeadlessBackend& backend() { return *backend_; }
  VgaState& vga() { return machine_->vga(); }
  Nanos now() const { return backend_->Now(); }

  // The character and attribute of the cell at column x, row y (from 1).
  std::uint8_t CharAt(int x, int y) const {
    return machine_->vga().textMemory[std::size_t((y - 1) * 160 + (x - 1) * 2)];
  }
  std::uint8_t AttrAt(int x, int y) const {
    return machine_->vga().textMemory[std::size_t((y - 1) * 160 + (x - 1) * 2 + 1)];
  }
  std::string TextAt(int x, int y, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += char(CharAt(x + i, y));
    return s;
  }

 private:
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace klv5::test
