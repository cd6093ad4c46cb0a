// Small vector, quaternion and matrix types for transforms, cameras and UI.
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  // Compares exactly, without a tolerance: results that differ only by rounding are unequal.
  constexpr bool operator==(const Vector2&) const = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Implicit, so a Vector2 can be passed where a Vector3 is expected and lands on z = 0.
  constexpr Vector3(Vector2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr bool operator==(const Vector3&) const = default;
  constexpr Vector2 xy() const { return {x, y}; }
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order of the arguments sets the sign: x cross y is {0, 0, 1}, y cross x is {0, 0, -1}.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  // t is not clamped: from 2 to 6, a t of 1.5 gives 8. Pass it through Clamp01 to stay between the
  // ends.
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  static constexpr Vector3 Zero() { return {0, 0, 0}; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// A rotation as axis * sin(half angle) in x, y, z and cos(half angle) in w. The default is no
// rotation. Rotating a vector and Inverse both count on unit length, and nothing here normalises.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation about z, then x, then y (degrees), as authoring tools usually give it.
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  // Degrees, each brought to the non-negative side. The angles may differ from those given to
  // Euler and still describe the same rotation.
  Vector3 EulerAngles() const;
  // a * b turns by b first and then by a, so a parent's rotation goes on the left of its child's.
  constexpr Quaternion operator*(Quaternion q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vector3 operator*(Vector3 v) const;
  // Negating the axis part undoes the turn only at unit length; otherwise the result is off by the
  // squared length.
  constexpr Quaternion Inverse() const { return {-x, -y, -z, w}; }
  // Compares components, so q and its negation are unequal although they rotate alike.
  constexpr bool operator==(const Quaternion&) const = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  // 0xRRGGBB with an alpha in 0..1.
  static constexpr Color Hex(unsigned rgb, float alpha = 1) {
    // Hex(0xFF8000) gives r = 1, g = 128 / 255, about 0.502, and b = 0. Bits above the low 24 are
    // masked off, so an alpha byte packed there is ignored; alpha is stored as passed.
    return {((rgb >> 16) & 0xff) / 255.f, ((rgb >> 8) & 0xff) / 255.f, (rgb & 0xff) / 255.f, alpha};
  }
};

// Column-major 4x4 matrix: m[col][row].
struct Matrix4x4 {
  // Starts as identity. Perspective relies on this, as it writes only the entries that differ from
  // zero or from the default.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix4x4 Identity() { return {}; }
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  static Matrix4x4 Perspective(float fovYDeg, float aspect, float nearZ, float farZ);
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector3 MultiplyPoint(Vector3 p) const;   // with perspective divide
  // Skips the divide, so it matches MultiplyPoint only where the resulting w is 1, as with
  // matrices made by TRS.
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
  Vector4 Multiply(Vector4 v) const;
  // Gives identity when the matrix cannot be inverted, with no other sign to the caller.
  Matrix4x4 Inverse() const;
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace engine
