#include "KTCdx.h"

// TODO: the index layer replaces these. Until it does, no tag is read and no key is kept, so a
// table written here needs its index rebuilt by the program that owns it; the callers of this
// system do not write indexed tables before that layer arrives.

void LeggiTagHeader(TKTDataFile& dataFile)
{
    dataFile.Tags.clear();
}

void KTCDXDumpAllBlocks(TKTDataFile& /*dataFile*/)
{
}

void KTCDXAppendKeys(TKTTable& /*table*/)
{
}

void KTCDXUpdateKeys(TKTTable& /*table*/)
{
}
