// The two modes of tqpak, called by its start with the input already open.
#pragma once

#include <string>

#include "host/file.h"
#include "tqpak/run.h"
#include "tqpak/tqpak.h"

namespace tq::tqpak {

// Reads the names from the open list, writes the archive; returns the status.
int buildArchive(PakRun& run, host::File& list, const std::string& listName, const std::string& archiveName,
                 const TqpakLimits& limits);

// Unpacks every member of the open archive; returns the status.
int extractArchive(PakRun& run, host::File& archive);

}  // namespace tq::tqpak
