// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/reader_state.h"

namespace klv5 {

ReaderState& Reader() { return InstalledState<ReaderState>::Current(); }

}  // namespace klv5
