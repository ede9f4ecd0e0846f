// Writes the seed indexes of this fuzz target with the test kit's CDX writer:
//   g++ -std=c++20 -I../../support/xbase -I../../../src/xbase -I../../../src/platform make_corpus.cpp \
//       ../../support/xbase/CdxKit.cpp ../../support/xbase/XbaseKit.cpp -o /tmp/make_corpus && /tmp/make_corpus corpus

#include "CdxKit.h"

#include <string>

int main(int argc, char** argv)
{
    using namespace xbtest;
    const std::string dir = argc > 1 ? argv[1] : "corpus";
    const std::vector<CdxKey> keys = {
        {"MIBIANCHI ", 1}, {"RMROSSI   ", 2}, {"RMVERDI   ", 3}, {"TOZANI    ", 4}, {"RMROSSI   ", 5}};

    CdxDef one;
    one.tags.push_back(tagDef("NOME", "NOME", 10, keys));
    writeBytes(dir + "/single_leaf", buildCdx(one).bytes);

    CdxDef deep;
    CdxTagDef tree = tagDef("NOME", "NOME", 10, keys);
    tree.leafKeys = 1;
    tree.interiorKeys = 2;
    deep.tags.push_back(tree);
    CdxTagDef filtered = tagDef("FILTRO", "UPPER(NOME)", 10, {{"RMROSSI   ", 2}});
    filtered.forExpression = "NOME >= \"R\"";
    deep.tags.push_back(filtered);
    CdxTagDef down = tagDef("GIU", "NOME", 10, keys);
    down.descending = true;
    deep.tags.push_back(down);
    deep.freeNodes = 1;
    writeBytes(dir + "/three_tags_deep", buildCdx(deep).bytes);

    CdxDef empty;
    empty.tags.push_back(tagDef("NOME", "NOME", 10));
    writeBytes(dir + "/empty_tag", buildCdx(empty).bytes);
    return 0;
}
