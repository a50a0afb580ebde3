#include "tq/lib/salvage.h"

#include "tq/place/context.h"

namespace tq::cli {

std::string whereBytesStop(const TqArchive& archive, std::size_t k) {
  const format::MemberExtent& extent = archive.extents[k];
  const std::string name = shownName(archive.members[k].name);
  const std::string offset = std::to_string(extent.offset);
  const std::string ends = "the file ends at byte " + std::to_string(archive.size);
  const bool framed = archive.salvageLayout == format::DataLayout::framed;
  switch (extent.end) {
    case format::MemberEnd::whole:
      break;
    case format::MemberEnd::insideDirectory:
      return "member " + name + " points inside the directory";
    case format::MemberEnd::outOfOrder:
      return "member " + name + " at offset " + offset + " lies before the member ahead of it";
    case format::MemberEnd::nextBefore:
      return "member " + name + " at offset " + offset + " has no length: the member after it lies before it";
    case format::MemberEnd::cut:
      if (framed) {
        return ends + ", inside the frame of member " + name + " at offset " + offset + ", whose length, " +
               std::to_string(extent.size) + ", runs it to byte " + std::to_string(extent.start + extent.size);
      }
      return ends + ", inside member " + name + ", whose " + counted(extent.size, "byte") + " at offset " + offset +
             (extent.size == 1 ? " runs" : " run") + " to byte " + std::to_string(extent.start + extent.size);
    case format::MemberEnd::pastEnd:
      return ends + ", before " + (framed ? "the frame of " : "") + "member " + name + " at offset " + offset;
    case format::MemberEnd::lengthCut:
      return ends + ", inside the length of the frame of member " + name + " at offset " + offset;
  }
  return {};
}

std::string cutShortSentence(const TqArchive& archive, std::size_t k) {
  const bool framed = archive.salvageLayout == format::DataLayout::framed;
  return std::string("the ") + (framed ? "framed" : "plain") + " archive is cut short: " + whereBytesStop(archive, k);
}

bool salvage(TqArchive& archive, std::vector<std::string>& leftOut) {
  if (!archive.salvageLayout) {
    return false;
  }
  archive.layout = archive.members.empty()                               ? Layout::empty
                   : archive.salvageLayout == format::DataLayout::framed ? Layout::framed
                                                                         : Layout::plain;
  leftOut.assign(archive.members.size(), {});
  for (std::size_t k = 0; k < archive.members.size(); ++k) {
    const format::MemberExtent& extent = archive.extents[k];
    archive.members[k].dataStart = extent.start;
    archive.members[k].size = extent.size;
    if (extent.end != format::MemberEnd::whole) {
      leftOut[k] = "left out: " + whereBytesStop(archive, k);
    }
  }
  return true;
}

std::vector<std::string> salvageLines(const TqArchive& archive) {
  if (!archive.salvageable()) {
    return {};
  }
  TqArchive laidOut = archive;
  std::vector<std::string> leftOut;
  if (!salvage(laidOut, leftOut)) {
    return {"--salvage cannot tell its layout (--layout plain or --layout framed says which to read)"};
  }
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < laidOut.members.size(); ++k) {
    lines.push_back(leftOut[k].empty() ? "--salvage takes " + shownName(laidOut.members[k].name)
                                       : "--salvage leaves out: " + whereBytesStop(laidOut, k));
  }
  return lines;
}

}  // namespace tq::cli
