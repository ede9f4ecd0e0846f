/*
 * Checks how tooltip and balloon texts are put into the fixed-size fields of a tray record and how
 * the record is passed to the shell. A recording shell takes the place of the real tray, so the
 * tests can see each call and also make it fail.
 */
#include "TrayRecord.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

class RecordingShell : public TrayShell {
public:
    bool answer = true;
    // Copies, in call order, so the first can still be examined after the record has been filled
    // for the second.
    std::vector<TNotifyIconData> calls;
    bool modify(const TNotifyIconData& data) override
    {
        calls.push_back(data);
        return answer;
    }
};

bool allZero(const char* field, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

TEST(TrayRecord, TipIsCutTo127OrCleared)
{
    TNotifyIconData data;
    SetTrayTipText(data, std::string(200, 'x'), true);
    EXPECT_EQ(std::string(data.szTip), std::string(127, 'x'));
    // The field still holds 127 characters from the call above, so clearing has real work to do; a
    // false last argument clears it whatever the text.
    SetTrayTipText(data, "Orvanto", false);
    EXPECT_TRUE(allZero(data.szTip, sizeof data.szTip));
    SetTrayTipText(data, "", true);
    EXPECT_TRUE(allZero(data.szTip, sizeof data.szTip));
}

TEST(TrayRecord, BalloonFieldsAreCutAndFlagsGoBack)
{
    RecordingShell shell;
    TNotifyIconData data;
    data.shell = &shell;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // Title and text are longer than their fields and are cut to 63 and 255 characters; kind 1 is
    // the information icon.
    ASSERT_TRUE(ShowTrayBalloon(std::string(100, 't'), std::string(300, 'b'), 1, 60, data,
                                "Orvanto", true));
    ASSERT_EQ(shell.calls.size(), 2u);
    // First the old balloon goes, then the new one is shown.
    EXPECT_EQ(shell.calls[0].szInfo[0], 0);
    // An empty text sent with NIF_INFO set is what removes a balloon.
    EXPECT_TRUE(shell.calls[0].uFlags & NIF_INFO);
    const TNotifyIconData& shown = shell.calls[1];
    EXPECT_EQ(std::string(shown.szInfo), std::string(255, 'b'));
    EXPECT_EQ(std::string(shown.szInfoTitle), std::string(63, 't'));
    EXPECT_EQ(shown.uTimeout, 60000u);
    EXPECT_EQ(shown.dwInfoFlags, NIIF_INFO);
    EXPECT_EQ(std::string(shown.szTip), "Orvanto");
    EXPECT_EQ(data.uFlags, 7u);
}

TEST(TrayRecord, WithoutATrayEveryCallFails)
{
    // No shell is set in the record, which the functions report as failure.
    TNotifyIconData data;
    EXPECT_FALSE(ModifyTrayTip(data, "Orvanto", true));
    EXPECT_FALSE(ShowTrayBalloon("t", "b", 9, 255, data, "Orvanto", true));
    EXPECT_EQ(data.uTimeout, 255000u);
    EXPECT_EQ(data.dwInfoFlags, NIIF_NONE);   // unknown kinds show no icon
    RecordingShell refusing;
    refusing.answer = false;
    data.shell = &refusing;
    EXPECT_FALSE(HideTrayBalloon(data, "Orvanto", true));
    EXPECT_TRUE(IsWindows2000OrLater());
}

} // namespace
