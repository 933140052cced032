#pragma once

// A sine of our own for the remake painter: the C library's differs in the last bit between platforms,
// and the painter's pixels are pinned by digests. Range reduction by pi/2 in two parts, then fixed
// polynomials on [-pi/4, pi/4], all in double and built without fused multiply-adds.

#include <cmath>
#include <cstdint>

namespace kestrel::import::art {

inline double remake_sine(double x) {
    constexpr double two_over_pi = 6.36619772367581382433e-01;
    constexpr double pio2_hi = 1.57079632673412561417e+00;  // 33 leading bits: k * pio2_hi is exact
    constexpr double pio2_lo = 6.07710050650619224932e-11;
    const double k = std::floor(x * two_over_pi + 0.5);
    const double r = (x - k * pio2_hi) - k * pio2_lo;
    const double z = r * r;
    const auto quadrant = static_cast<std::int64_t>(k) & 3;
    double value = 0;
    if (quadrant == 0 || quadrant == 2) {
        value = r + r * z *
                        (-1.66666666666666324348e-01 +
                         z * (8.33333333332248946124e-03 +
                              z * (-1.98412698298579493134e-04 +
                                   z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 +
                                                                          z * 1.58969099521155010221e-10)))));
    } else {
        value = 1.0 - 0.5 * z +
                z * z *
                    (4.16666666666666019037e-02 +
                     z * (-1.38888888888741095749e-03 +
                          z * (2.48015872894767294178e-05 +
                               z * (-2.75573143513906633035e-07 +
                                    z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    }
    return quadrant >= 2 ? -value : value;
}

}  // namespace kestrel::import::art
