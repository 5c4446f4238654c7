/*
 * Both functions take the first-quadrant angle atan(|y / x|) in degrees and let place_in_quadrant
 * mirror it by the signs of x and y into 0..360.
 */
#include "foundation/direction_angle.h"

#include <cmath>

namespace {
template <typename T>
T place_in_quadrant(T a, bool x_negative, bool y_negative) {
  T angle = a;
  // For x = -1, y = -1: a = 45, then 45 - 180 = -135, which the wrap turns into 225.
  if (!x_negative && y_negative) angle = -a;
  else if (x_negative && y_negative) angle = a - 180;
  else if (x_negative) angle = 180 - a;
  while (angle < 0) angle += 360;
  while (angle > 360) angle -= 360;
  return angle;
}
}  // namespace

int vesk_direction_angle(int x, int y) {
  if (x == 0 && y == 0) return 90;
  int a = static_cast<int>(std::floor(std::atan(std::fabs(y / (x + 0.001))) * 360 / 6.2832 + 0.5));
  return place_in_quadrant(a, x < 0, y < 0);
}

double vesk_direction_angle_double(double x, double y) {
  if (x == 0) return y >= 0 ? 90 : 270;
  double a = std::atan(std::fabs(y / x)) * 180 / 3.141592654;
  return place_in_quadrant(a, x < 0, y < 0);
}
