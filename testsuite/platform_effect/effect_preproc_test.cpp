#include "d3dx9/d3dx9_effect_preproc.h"
#include <gtest/gtest.h>
