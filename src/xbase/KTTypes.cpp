#include "KTTypes.h"

#include "KTCdx.h"
#include "KtFile.h"

TKTDataFile::TKTDataFile() = default;
// A table dropped while it still held the lock: what its files gathered goes out in write order
// rather than in the order the members are destroyed. Nobody is left to hear of a failure.
TKTDataFile::~TKTDataFile()
{
    try {
        writeGatheredInOrder();
    } catch (const EOrvanto&) {
        // KTClose and KTUnlock are the places that report it.
    }
}

void TKTDataFile::writeGatheredInOrder(const KtFile** failed)
{
    const auto files = filesInWriteOrder();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i] || !files[i]->isOpen())
            continue;
        try {
            files[i]->writeGathered();
        } catch (...) {
            for (std::size_t later = i + 1; later < files.size(); ++later)
                if (files[later])
                    files[later]->discardGathered();
            if (failed)
                *failed = files[i];
            throw;
        }
    }
}

TKTDatabase::TKTDatabase() = default;

// Handles go first; closing the files releases whatever locks they still held.
TKTDatabase::~TKTDatabase()
{
    Tables.clear();
    DataFiles.clear();
}
