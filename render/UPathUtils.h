#pragma once

#include "platform/base/PathData.h"

#include <clipper.hpp>

using TIntPoint = ClipperLib::IntPoint;
using TPath = ClipperLib::Path;
using TPaths = ClipperLib::Paths;

// Path coordinates become polygon coordinates as the exact product v * Scale
// truncated toward zero; the way back divides in double and rounds to single.

// Every MoveTo starts a contour; curve points are taken as vertices as they
// stand; close markers are skipped.
void PathDataToPaths(const TPathData &PathData, TPaths &Paths, float Scale);
// Appends every contour as a closed figure; earlier points stay.
void PathsToPathData(const TPaths &Paths, TPathData &PathData, float Scale);
// Moves the path so that the centre of its bounds lies on the centre of Rect.
void CenteringPathData(TPathData &PathData, const TRectF &Rect);
// Deletes every contour whose orientation equals Orientation.
void RemoveHoles(TPaths &Paths, bool Orientation);
// Deletes every contour of fewer than 2 points.
void RemoveEmptyPath(TPaths &Paths);
// Grows Source by Delta design units with round joins.
void OffsetPaths(const TPaths &Source, TPaths &Dest, float Delta);
// Scales whole-unit polygons; each product is rounded to single, then truncated.
void ScalePaths(const TPaths &Source, TPaths &Dest, float XScale, float YScale);
