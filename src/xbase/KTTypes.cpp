#include "KTTypes.h"

#include "KTCdx.h"
#include "KtFile.h"

TKTDataFile::TKTDataFile() = default;
TKTDataFile::~TKTDataFile() = default;

bool TKTDataFile::hasMemoFile() const
{
    return Fpt && Fpt->isOpen();
}

bool TKTDataFile::hasIndex() const
{
    return Cdx && Cdx->isOpen();
}

TKTDatabase::TKTDatabase() = default;

// Handles go first; closing the files releases whatever locks they still held.
TKTDatabase::~TKTDatabase()
{
    Tables.clear();
    DataFiles.clear();
}
