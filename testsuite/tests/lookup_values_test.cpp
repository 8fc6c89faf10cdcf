// Constants and lookup functions of the analytic tests at the values that
// matter: the first texel of the Ashikhmin diffuse table, the specular
// table's ridge at v = 0.5, the Fresnel table's divisor at u = 0, and the
// Fresnel reflectance of water.
#include <gtest/gtest.h>

#include <cmath>

#include "ashikhmin.h"
#include "fresnel.h"

namespace {

TEST(LookupValues, AshikhminTablesAndFresnelConstant) {
    const float first = 0.5f / 256.0f;
    const float d = 1.0f - std::pow(1.0f - 0.0009765625f, 6.0f);
    EXPECT_NEAR(AshikhminDiffuseTerm(first, first), d * d, 1e-9);
    EXPECT_NEAR(AshikhminDiffuseTerm(first, first), 3.4e-5, 0.1e-5);
    EXPECT_FLOAT_EQ(AshikhminDiffuseTerm(1.0f, 1.0f), (1.0f - 1.0f / 64.0f) * (1.0f - 1.0f / 64.0f));
    EXPECT_FLOAT_EQ(AshikhminSpecularTerm(0.3f, 0.5f), 1.0f); // t = 0: no falloff
    EXPECT_LT(AshikhminSpecularTerm(0.3f, 0.9f), AshikhminSpecularTerm(0.9f, 0.9f));
    EXPECT_FLOAT_EQ(AshikhminFresnelTerm(0.0f, 0.7f), 256.0f); // F(0) = 1 over 1/256
    EXPECT_NEAR(FresnelR0(), 0.0203732f, 1e-7);
}

} // namespace
