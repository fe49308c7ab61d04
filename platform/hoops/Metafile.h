// Shared pieces of the metafile writer and reader.
#pragma once

#include <hoops/HoopsSystem.h>

#include "OptionRules.h"
#include "Scene.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hoops::detail {

inline constexpr std::string_view kMetafileHeader = ";; HMF V1.0 TEXT";

// The segment attributes held as option texts, each an item "(<name> "<options>")", in the
// order they are written.
struct OptionItem {
    std::string_view name;
    OptionKind kind;
    std::vector<Option> Attributes::*held;
};
inline constexpr OptionItem kOptionItems[] = {
    {"Rendering_Options", OptionKind::Rendering, &Attributes::rendering},
    {"Heuristics", OptionKind::Heuristics, &Attributes::heuristics},
    {"Driver_Options", OptionKind::Driver, &Attributes::driver},
    {"Color", OptionKind::Color, &Attributes::color},
    {"Visibility", OptionKind::Visibility, &Attributes::visibility},
};

// A metafile text literal: double-quoted, with '"' and '\' escaped by a backslash.
std::string MetafileString(std::string_view text);

// Where the writer's bytes go, in order, a buffer at a time. write() takes all the bytes or
// throws.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
};

// Writes the segment's content as metafile text into the sink.
void WriteMetafileTo(HC_KEY segment, ByteSink& sink);

// Where the reader's bytes come from. read() fills at most `size` bytes and returns how many;
// 0 at the end. It throws on a read error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(char* data, std::size_t size) = 0;
    // Called every so many items put into the scene and once after the last byte was read: a
    // source that reports progress asks its hook here (which may stop the load).
    virtual void Poll() {}
};

// Replaces the segment's content with the metafile text the source holds (see
// ReadMetafileText); `sourceName` names it in errors.
void ReadMetafileFrom(HC_KEY segment, ByteSource& source, const std::string& sourceName);

} // namespace hoops::detail
