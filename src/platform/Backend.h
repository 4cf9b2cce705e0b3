#pragma once

#include "platform/Platform.h"

namespace qv {

// A platform implementation as a whole: the composition root asks it for the Platform bundle and
// uses nothing else of it.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Platform& platform() = 0;
};

}  // namespace qv
