#pragma once
// The display as the frame needs it until the graphics subsystem exists: it opens and
// presents nothing but keeps the start-up and shutdown order whole.

#include "app/services.h"

namespace qorse {

class Display : public DisplayService {
public:
    bool Init(platform::WindowHandle window, bool exclusive) override;
    void Present() override {}
    void Release() override;

private:
    platform::WindowHandle window_{};
};

}  // namespace qorse
