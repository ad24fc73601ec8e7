// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <memory>

// An owning handle for a structure GStreamer handed over, so that a throw releases it.
namespace media {

struct StructureFree
{
    void operator()(GstStructure *structure) const
    {
        if (structure)
            gst_structure_free(structure);
    }
};

using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

} // namespace media
