// The GLSL sources of the HD mode-7 compositor: the full-screen triangle, the register
// program that redraws mode-7 lines at a finer raster from one frame's capture, and the
// resolve that averages supersampled pixels.  Their integer arithmetic is the PPU's.
#pragma once

// "#version 330 core": the triangle (-1, -1), (3, -1), (-1, 3) from the vertex index.
extern const char kHdVertexSource[];
// The register program's fragment stage, without its version line.
extern const char kHdRegisterSource[];
// The resolve program's fragment stage, without its version line.
extern const char kHdResolveSource[];
