#pragma once
// What the shared part of the controls (controls.cpp) asks of the backend that defines the rest.

#include "controls.h"

namespace ui::backend {

TRect Bounds(const TNative& native);
void SetBounds(TNative& native, const TRect& r);
// The control's natural size; a width given (not 0) stays, and the height is the one for it.
void NaturalSize(const TNative& native, int& width, int& height);
// Draws the control anew, soon.
void Repaint(TNative& native);
// The native control of a level meter, which draws the meter's Picture().
TNativePtr NewLevelMeter(TContainer* parent, TLevelMeter* meter, const std::string& name);

} // namespace ui::backend
