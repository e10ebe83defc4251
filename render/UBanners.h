#pragma once

#include "render/UPathUtils.h"

// The hand-drawn banner outlines under the header and the sub-text lines, in
// whole design units, each one clockwise polygon on the y-down screen.
const TPaths &BannerA(); // under the header and the bar
const TPaths &BannerB(); // behind the first sub-text line, before its x-scaling
const TPaths &BannerC(); // behind the second sub-text line
