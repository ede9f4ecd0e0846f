#pragma once

// The calls the table layer makes into the compound index (.CDX). The index layer fills them in;
// until then they keep no tags and maintain no keys, which leaves the .CDX untouched apart from the
// writer mark and the free-list head that the table layer owns.

#include "KTTypes.h"

#include <string>

// One tag of a compound index.
struct TKTTagFile {
    AnsiString Name;
    std::int32_t HeaderOffset = 0;
    std::int32_t RootOffset = 0;
    char KeyType = 'C';
    bool Ascending = true;
    std::uint8_t Options = 0;
    std::int32_t KeyLength = 0;
};

// Reads the tag directory of a freshly opened .CDX into DataFile->Tags.
void LeggiTagHeader(TKTDataFile& dataFile);
// Forgets every cached index node (taking a lock, or the index changed under the reader).
void KTCDXDumpAllBlocks(TKTDataFile& dataFile);
// Adds the keys of the record just appended (table.RecNo) to every tag.
void KTCDXAppendKeys(TKTTable& table);
// Replaces the keys of the current record: OldRecBuf holds the stored image, RecBuf the new one.
void KTCDXUpdateKeys(TKTTable& table);
