#pragma once
#include <gtest/gtest.h>

#include "engine/core/Vector3.h"

// Each component within the tolerance, so a failure names the one that is off.
inline void ExpectVecNear(const engine::Vector3& got, const engine::Vector3& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
