// The two modes of tqpak, called by its start with the input already open.
#pragma once

#include <string>

#include "host/console.h"
#include "host/file.h"
#include "tqpak/tqpak.h"

namespace tq::tqpak {

// Reads the names from the open list, writes the archive; returns the status.
int buildArchive(host::Console& console, host::File& list, const std::string& listName,
                 const std::string& archiveName, const TqpakLimits& limits);

// Unpacks every member of the open archive; returns the status.
int extractArchive(host::Console& console, host::File& archive);

}  // namespace tq::tqpak
