// The GLSL sources of the HD mode-7 compositor: the full-screen triangle, the register
// program that redraws mode-7 lines at a finer raster from one frame's capture, and the
// resolve that averages supersampled pixels.  Their integer arithmetic is the PPU's.
#pragma once

// "#version 330 core": the triangle (-1, -1), (3, -1), (-1, 3) from the vertex index.
extern const char kHdVertexSource[];
// What both GLSL 4.00 programs share, in front of their sources: the `affine_plane` sampler,
// its rows of doubles and the rounding rule.
extern const char kHdAffineHelpers[];
// The register program's fragment stage, without its version line; under HD_AFFINE (GLSL
// 4.00) it refines fitted lines from the coordinate plane and in double precision.
extern const char kHdRegisterSource[];
// The coordinate program's fragment stage (GLSL 4.00, HD_AFFINE), without its version line:
// the plane position of each native column's start per output row, in 16.16 fixed point.
extern const char kHdCoordinateSource[];
// The resolve program's fragment stage, without its version line.
extern const char kHdResolveSource[];
