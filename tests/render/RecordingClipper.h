#pragma once

#include <clipper.hpp>

#include <vector>

// A collector that also keeps every closed subject polygon handed to it, in order.
class RecordingClipper final : public ClipperLib::Clipper
{
public:
    bool AddPath(const ClipperLib::Path &Path, ClipperLib::PolyType Type, bool Closed) override
    {
        if (Type == ClipperLib::ptSubject && Closed)
            Added.push_back(Path);
        return Clipper::AddPath(Path, Type, Closed);
    }

    ClipperLib::IntRect AddedBounds() const
    {
        ClipperLib::Clipper C;
        C.AddPaths(Added, ClipperLib::ptSubject, true);
        return C.GetBounds();
    }

    ClipperLib::Paths Added;
};
