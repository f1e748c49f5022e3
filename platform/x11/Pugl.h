#pragma once
// pugl's C interface for C++ (this copy of its headers declares no C linkage itself).

extern "C" {
#include "pugl/gl.h"
#include "pugl/pugl.h"
}
