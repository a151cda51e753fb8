#pragma once
// What the shared part of the controls (controls.cpp) asks of the backend that defines the rest.

#include "controls.h"

namespace ui::backend {

TRect Bounds(const TNative& native);
void SetBounds(TNative& native, const TRect& r);
// The control's natural size; a width given (not 0) stays, and the height is the one for it.
void NaturalSize(const TNative& native, int& width, int& height);

} // namespace ui::backend
