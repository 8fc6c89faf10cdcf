#include "d3dx9/d3dx9_effect_parse.h"
#include <gtest/gtest.h>
