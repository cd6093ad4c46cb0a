/*
 * Does the rotation and matrix work behind transforms and cameras. Angles come in and go out in
 * degrees and are radians only inside. Matrices act on column vectors, so in a product the
 * right-hand factor applies first, as it does for quaternions. The point and vector methods all go
 * through Multiply and differ in the w they feed it and in whether they divide by the w that comes
 * back.
 */
#include "platform/core/math.hpp"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
constexpr float kRadToDeg = 180.f / 3.14159265358979f;
}  // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  auto axis = [](float deg, Vector3 a) {
    // A quaternion holds half the angle: 90 degrees about x gives sin and cos of 45 degrees, about
    // {0.707, 0, 0, 0.707}.
    float h = deg * kDegToRad * 0.5f, s = std::sin(h);
    return Quaternion{a.x * s, a.y * s, a.z * s, std::cos(h)};
  };
  return axis(yDeg, {0, 1, 0}) * axis(xDeg, {1, 0, 0}) * axis(zDeg, {0, 0, 1});
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler(): y * x * z order.
  float sinX = 2 * (w * x - y * z);
  // Rounding can carry the sine slightly past 1, where asin returns NaN.
  sinX = std::clamp(sinX, -1.f, 1.f);
  float ex = std::asin(sinX);
  float ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
  float ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
  // Negative angles move up a full turn, so Euler(-30, 0, 0) reads back as x = 330.
  auto wrap = [](float deg) { return deg < 0 ? deg + 360.f : deg; };
  return {wrap(ex * kRadToDeg), wrap(ey * kRadToDeg), wrap(ez * kRadToDeg)};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  Vector3 u{x, y, z};
  // For a unit quaternion this equals q * v * inverse(q) with two cross products. A quarter turn
  // about z on {1, 0, 0}: t is {0, 1.414, 0}, t * w adds {0, 1, 0}, the last cross adds {-1, 0,
  // 0}, and the sum is {0, 1, 0}.
  Vector3 t = Vector3::Cross(u, v) * 2.f;
  return v + t * w + Vector3::Cross(u, t);
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  Matrix4x4 out;
  // Each column is where a scaled axis lands, so a point is scaled, then rotated, then moved by
  // column 3.
  Vector3 cx = r * Vector3{s.x, 0, 0};
  Vector3 cy = r * Vector3{0, s.y, 0};
  Vector3 cz = r * Vector3{0, 0, s.z};
  out.m[0][0] = cx.x; out.m[0][1] = cx.y; out.m[0][2] = cx.z; out.m[0][3] = 0;
  out.m[1][0] = cy.x; out.m[1][1] = cy.y; out.m[1][2] = cy.z; out.m[1][3] = 0;
  out.m[2][0] = cz.x; out.m[2][1] = cz.y; out.m[2][2] = cz.z; out.m[2][3] = 0;
  out.m[3][0] = t.x;  out.m[3][1] = t.y;  out.m[3][2] = t.z;  out.m[3][3] = 1;
  return out;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
  // Right-handed view space looking down -z, clip z in -1..1.
  Matrix4x4 out;
  float f = 1.f / std::tan(fovYDeg * kDegToRad * 0.5f);
  out.m[0][0] = f / aspect;
  out.m[1][1] = f;
  // With near 1 and far 3 this is -2 and m[3][2] is -3. A point at z = -1 gets clip z -1 and w 1,
  // and one at z = -3 gets 3 and 3, so the divide yields -1 and 1.
  out.m[2][2] = (farZ + nearZ) / (nearZ - farZ);
  out.m[2][3] = -1;
  out.m[3][2] = 2 * farZ * nearZ / (nearZ - farZ);
  out.m[3][3] = 0;
  return out;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[k][row] * o.m[c][k];
      r.m[c][row] = sum;
    }
  return r;
}

Vector4 Matrix4x4::Multiply(Vector4 v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
          m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
          m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 r = Multiply({p.x, p.y, p.z, 1});
  // A w of 0 has no finite point, so the coordinates are returned undivided.
  float w = r.w == 0 ? 1.f : r.w;
  return {r.x / w, r.y / w, r.z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  Vector4 r = Multiply({p.x, p.y, p.z, 1});
  return {r.x, r.y, r.z};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  // With w = 0 the translation column drops out, as a direction needs.
  Vector4 r = Multiply({v.x, v.y, v.z, 0});
  return {r.x, r.y, r.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
  // Gauss-Jordan on the 4x4 (row-major view of the column-major data).
  float a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The right half starts as identity; the row steps that turn the left half into identity
      // turn it into the inverse.
      a[r][c] = m[c][r];
      a[r][c + 4] = (r == c) ? 1.f : 0.f;
    }
  for (int col = 0; col < 4; ++col) {
    // Taking the largest entry as pivot copes with a zero on the diagonal and limits rounding
    // error.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // A matrix that flattens an axis, such as a TRS with scale {1, 0, 1}, has no inverse and
    // yields identity.
    if (std::fabs(a[pivot][col]) < 1e-12f) return Identity();
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    float inv = 1.f / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // Copied first, because the loop below overwrites a[r][col] while later columns still need
      // it.
      float f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  Matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[c][r] = a[r][c + 4];
  return out;
}

}  // namespace engine
