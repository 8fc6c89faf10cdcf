float4 Color;
#include "missing.fxh"
