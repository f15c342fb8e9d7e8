// SPDX-License-Identifier: GPL-2.0-or-later
// The menus: a page with a column of labels and the selection bar, nested to any depth.
#pragma once

#include <cstdint>

namespace klv5 {

// Runs menu m until the reader leaves it (Esc or the right button).
void RunMenu(std::uint8_t m);

}  // namespace klv5
