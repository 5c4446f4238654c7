// Compass angle of a vector, in degrees counter-clockwise from the positive x axis.
// Layer: foundation (libm). Pure functions.
#pragma once

// Whole degrees in 0..360; (0, 0) gives 90. Uses 6.2832 for two pi and adds 0.001 to x,
// as the automap's drawings expect.
int vesk_direction_angle(int x, int y);
// Unrounded degrees in 0..360; x of 0 gives 90 (y >= 0) or 270.
double vesk_direction_angle_double(double x, double y);
