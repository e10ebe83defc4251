#pragma once

// A 3x3 single-precision matrix acting on row vectors (x, y, 1): the product
// A * B applies A first. Elements of a product are formed in double and then
// rounded to single precision, so results are reproducible to the last bit.
struct TMatrix final
{
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;

    static TMatrix Identity() { return {}; }

    static TMatrix CreateScaling(float XScale, float YScale)
    {
        TMatrix M;
        M.m11 = XScale;
        M.m22 = YScale;
        return M;
    }

    // Angle in radians; sine and cosine are taken in single precision.
    static TMatrix CreateRotation(float Angle);

    static TMatrix CreateTranslation(float DX, float DY)
    {
        TMatrix M;
        M.m31 = DX;
        M.m32 = DY;
        return M;
    }

    friend TMatrix operator*(const TMatrix &A, const TMatrix &B);
    friend bool operator==(const TMatrix &, const TMatrix &) = default;
};

// Degrees to radians with the factor held at extended precision, rounded once.
float DegToRad(float Degrees);
