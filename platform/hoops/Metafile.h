// Shared pieces of the metafile writer and reader.
#pragma once

#include <string>
#include <string_view>

namespace hoops::detail {

inline constexpr std::string_view kMetafileHeader = ";; HMF V1.0 TEXT";

// A metafile text literal: double-quoted, with '"' and '\' escaped by a backslash.
std::string MetafileString(std::string_view text);

} // namespace hoops::detail
