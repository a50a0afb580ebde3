/*
 * Overwrites the archive's layout and its members' places from the extents it already holds,
 * reading no file data.
 */
#include "tq/lib/salvage.h"

namespace tq::cli {

bool salvage(TqArchive& archive, std::vector<bool>& leftOut) {
  if (!archive.salvageLayout) {
    return false;
  }
  // Without members the layout is empty, whichever salvage layout is set.
  archive.layout = archive.members.empty()                               ? Layout::empty
                   : archive.salvageLayout == format::DataLayout::framed ? Layout::framed
                                                                         : Layout::plain;
  leftOut.assign(archive.members.size(), false);
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    // Extents pair with members by index, so there must be no fewer of them.
    const format::MemberExtent& extent = archive.extents[k];
    archive.members[k].dataStart = extent.start;
    archive.members[k].size = extent.size;
    leftOut[k] = extent.end != format::MemberEnd::whole;
  }
  return true;
}

}  // namespace tq::cli
