/*
 * Resets messages, escapes their texts for SQL, and keeps a table from old ids to new ones that is
 * searched from the front.
 */
#include "BFSMsg.h"

#include "MySqlLayer.h"

void ClearBFSMsg(TBFSMsg& msg)
{
    msg = TBFSMsg{};
}

TBFSMsgSqlTexts EscapeBFSMsgText(const TBFSMsg& msg)
{
    // The values are matched by position, so their order must follow the members of
    // TBFSMsgSqlTexts.
    return {sqlText(msg.MsgFrom),     sqlText(msg.MsgFromEx),  sqlText(msg.MsgTo),     sqlText(msg.MsgCc),
            sqlText(msg.MsgBCc),      sqlText(msg.MsgSubject), sqlText(msg.Attachments), sqlText(msg.MessageID),
            sqlText(msg.LumaqIDDB),   sqlText(msg.LumaqIDPra), sqlText(msg.LumaqIDLQ)};
}

int FindConvID(const TArConvID& map, std::int32_t oldID)
{
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i].OldID == oldID)
            return static_cast<int>(i);
    return -1;
}

std::int32_t GetConvID(const TArConvID& map, std::int32_t oldID)
{
    const int i = FindConvID(map, oldID);
    // An id without an entry gives 0, the same as one mapped to 0; FindConvID tells them apart.
    return i < 0 ? 0 : map[static_cast<std::size_t>(i)].NewID;
}

void SetConvID(TArConvID& map, std::int32_t oldID, std::int32_t newID)
{
    const int i = FindConvID(map, oldID);
    if (i < 0)
        map.push_back({oldID, newID});
    else
        map[static_cast<std::size_t>(i)].NewID = newID;
}
