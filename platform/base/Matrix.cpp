/*
 * Builds rotation matrices, multiplies TMatrix values in double with each element rounded to float
 * once, and converts degrees to radians.
 */
#include "platform/base/Matrix.h"

#include <cmath>

TMatrix TMatrix::CreateRotation(float Angle)
{
    const float C = std::cos(Angle);
    const float S = std::sin(Angle);
    TMatrix M;
    M.m11 = C;
    // With row vectors, (1, 0) maps to (cos, sin); for example, an angle of π/2 takes (1, 0) to
    // (0, 1).
    M.m12 = S;
    M.m21 = -S;
    M.m22 = C;
    return M;
}

TMatrix operator*(const TMatrix &A, const TMatrix &B)
{
    const double a[3][3] = {{A.m11, A.m12, A.m13}, {A.m21, A.m22, A.m23}, {A.m31, A.m32, A.m33}};
    const double b[3][3] = {{B.m11, B.m12, B.m13}, {B.m21, B.m22, B.m23}, {B.m31, B.m32, B.m33}};
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j]);
    TMatrix M;
    M.m11 = r[0][0]; M.m12 = r[0][1]; M.m13 = r[0][2];
    M.m21 = r[1][0]; M.m22 = r[1][1]; M.m23 = r[1][2];
    M.m31 = r[2][0]; M.m32 = r[2][1]; M.m33 = r[2][2];
    return M;
}

float DegToRad(float Degrees)
{
    constexpr long double DegreeFactor = 0.0174532925199432957692369076848861271L;
    // The product is formed in long double and rounded to float only once.
    return float(static_cast<long double>(Degrees) * DegreeFactor);
}
