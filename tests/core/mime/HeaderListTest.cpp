// The header list of a message: names, duplicates and damaged lines.

#include "HeaderList.h"

#include <gtest/gtest.h>

namespace {

// Checks how a header list looks up, replaces, removes and writes back its lines. Lookup ignores
// case and returns the first match, while duplicates stay reachable by index. Setting a value
// rewrites the first match with the caller's spelling of the name, an empty value removes the
// line, and an unknown name is appended. Text without a usable name is kept as a line.
TEST(HeaderList, NamesIgnoreCaseAndDuplicatesStay)
{
    TIdHeaderList h;
    h.AddText("Received: uno\r\nreceived: due\r\nSubject: Fattura\r\n di marzo\r\n\t2024\r\nX-Vuoto:\r\n\r\nCorpo: no");
    ASSERT_EQ(h.Count(), 4u);
    EXPECT_EQ(h.Values("RECEIVED"), "uno");
    EXPECT_EQ(h.ValueFromIndex(1), "due");
    EXPECT_EQ(h.Values("subject"), "Fattura di marzo 2024");
    EXPECT_TRUE(h.Contains("x-vuoto"));
    EXPECT_FALSE(h.Contains("Corpo"));   // after the empty line: body

    h.SetValue("RECEIVED", "tre");
    EXPECT_EQ(h[0], "RECEIVED: tre");
    EXPECT_EQ(h[1], "received: due");
    h.SetValue("Subject", "");
    EXPECT_FALSE(h.Contains("Subject"));
    h.SetValue("Nuovo", "x");
    EXPECT_EQ(h.Text(), "RECEIVED: tre\r\nreceived: due\r\nX-Vuoto:\r\nNuovo: x\r\n");
}

TEST(HeaderList, DamagedLinesAreKeptWithoutName)
{
    TIdHeaderList h;
    h.Add("  orfana");
    h.Add("senza due punti");
    h.Add(": valore senza nome");
    h.Add(std::string(100000, 'x') + ": lunga");
    EXPECT_EQ(h.Count(), 4u);
    EXPECT_EQ(h[0], "orfana");
    EXPECT_EQ(h.Names(1), "");
    // The third line has an empty name, yet asking for the empty name does not return its value.
    EXPECT_EQ(h.Values(""), "");
    EXPECT_EQ(h.Values(std::string(100000, 'X')), "lunga");
}

} // namespace
