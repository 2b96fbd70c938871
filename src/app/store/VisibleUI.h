#pragma once

namespace caldrix {

// A top-level window that is visible, not minimised, exposed and can take
// focus; false without an application object.
bool anyWindowVisible();

} // namespace caldrix
