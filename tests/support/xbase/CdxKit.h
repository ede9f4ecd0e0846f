#pragma once

// Test kit of the compound index: a writer of .CDX files built from the format tables alone (compact
// leaves and interior levels bulk-loaded from sorted keys, the tag directory and the headers) and a
// structural checker with its own decoder. Nothing of the engine is used, so the two can disagree.

#include "XbaseKit.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace xbtest {

struct CdxKey {
    std::string key;        // padded with zero bytes up to the key length by the builder
    std::uint32_t recNo;
    bool operator==(const CdxKey&) const = default;
};

struct CdxTagDef {
    std::string name;
    std::string expression;
    std::string forExpression;
    int keyLength = 10;
    bool descending = false;
    std::vector<CdxKey> keys;   // any order; stored sorted by key and record number
    int leafKeys = 0;           // at most this many keys per leaf (0: as many as fit)
    int interiorKeys = 0;       // at most this many entries per interior node (0: as many as fit)
};

[[nodiscard]] CdxTagDef tagDef(const std::string& name, const std::string& expression, int keyLength,
                                 std::vector<CdxKey> keys = {});

struct CdxDef {
    std::vector<CdxTagDef> tags;   // the directory is written sorted by name
    std::uint32_t counter = 0;
    unsigned char mark = 0;
    int freeNodes = 0;              // free nodes chained from the compound header
};

// Where the builder put things: per tag (in def order) its header and the node offsets of each level,
// root level first.
struct CdxTagLayout {
    std::uint32_t header = 0;
    std::vector<std::vector<std::uint32_t>> levels;
    [[nodiscard]] std::uint32_t root() const { return levels.front().front(); }
};

struct CdxImage {
    Bytes bytes;
    std::uint32_t directoryRoot = 0;
    std::vector<CdxTagLayout> tags;
};

[[nodiscard]] CdxImage buildCdx(const CdxDef& def);
// Writes <base>.CDX.
CdxImage writeCdx(const std::filesystem::path& base, const CdxDef& def);

// One compact leaf holding `keys` (already sorted and padded), as the builder writes it.
[[nodiscard]] Bytes encodeLeaf(const std::vector<CdxKey>& keys, int keyLength, std::uint16_t attributes);

// The keys of one tag in stored order, as the checker decoded them.
struct CdxTagScan {
    std::string name;
    std::vector<CdxKey> keys;
};

// "" when the file is sound: headers and directory, per tag the key order, sibling links level by
// level, each parent entry holding its child's last key and record number, leaf masks against their
// bit counts and free bytes = 488 - keys x entry size - stored key bytes, and the free-list chain.
// Otherwise the first fault found. `lostNodes`, when given, gets the number of nodes that are neither a
// header, nor in a tree, nor on the free list.
[[nodiscard]] std::string checkCdx(const Bytes& cdx, std::vector<CdxTagScan>* scan = nullptr,
                                   std::size_t* lostNodes = nullptr);

// A key padded with zero bytes to `keyLength`.
[[nodiscard]] std::string padKey(const std::string& key, int keyLength);

} // namespace xbtest
