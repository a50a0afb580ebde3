// How the commands that pick members word what their arguments picked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tq/lib/picking.h"

namespace tq::cli {

// "SOURCE holds no member ARGUMENT" for each argument that picked nothing.
std::vector<std::string> unpickedProblems(std::string_view shownSource, const std::vector<std::string>& arguments,
                                          const Picked& picked);

// The note for names that lost their leading slash, said once a run.
inline constexpr std::string_view kRootDropped = "removing the leading / from member names";

// The one note for the names --strip-components leaves nothing of, counted
// as noun says ("member", "entry").
std::string strippedAwayNote(std::size_t count, std::string_view noun, unsigned parts);

}  // namespace tq::cli
