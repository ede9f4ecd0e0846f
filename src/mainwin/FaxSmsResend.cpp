/*
 * Works out the decisions and texts of resending faxes and SMS from plain values alone, keeping no
 * state between calls. An automatic resend rests on a filter of the selected rows by kind and on a
 * step per message, which says whether to send it and whether a failed source goes afterwards. A
 * resend from the dialog rests on a proposed number and on comparing it later with the number
 * sent.
 */
#include "FaxSmsResend.h"

#include "FaxSendDialogRules.h"
#include "TextChars.h"

namespace orv::mainwin {

namespace {

// The number as the submission sends it: line breaks as blanks, blanks around it gone.
AnsiString sentNumber(std::string_view number)
{
    return orv::chars::trim(orv::fax::CleanFaxDestText(number));
}

} // namespace

bool DeleteSourceAfterResend(const TResendOutcomeInput& in)
{
    if (!in.Submitted || in.Forward || in.RecvdSent != 'F' || (in.MsgTipo != 'F' && in.MsgTipo != 'S'))
        return false;
    // An empty preset matches nothing, not even an empty destination, so a dialog opened without a
    // number leaves its source in place.
    const AnsiString preset = sentNumber(in.PresetNumber);
    return !preset.empty() && sentNumber(in.FirstDestNumber) == preset;
}

AnsiString ResendPresetNumber(std::string_view msgTo, std::string_view prefix)
{
    // Without a ";" find returns npos and the whole text is taken. With msgTo " 9021 ; 44" and
    // prefix "9", the first entry trims to "9021" and the result is "021".
    msgTo = orv::chars::trimBlanks(msgTo.substr(0, msgTo.find(';')));
    if (!prefix.empty() && msgTo.starts_with(prefix))
        msgTo.remove_prefix(prefix.size());
    return AnsiString(msgTo);
}

std::vector<std::int32_t> ResendRowsOfKind(const std::vector<TResendRow>& rows, char kind)
{
    std::vector<std::int32_t> ids;
    for (const TResendRow& r : rows)
        if (r.MsgTipo == kind && r.ID > 0)
            ids.push_back(r.ID);
    return ids;
}

TResendStep PlanFaxResend(TFaxResendTiming timing, const orv::fax::TFaxSendWindow& own,
                          const orv::fax::TFaxSendWindow& chosen, char recvdSent, bool lineExists)
{
    TResendStep step;
    if (!lineExists) {
        step.Kind = TResendStepKind::MissingLine;
        return step;
    }
    switch (timing) {
    case TFaxResendTiming::Now:
        break;
    case TFaxResendTiming::BySchedule:
        // This return comes before DeleteIfSent is set, so a fax refused for its window keeps its
        // source.
        if (!orv::fax::StoredSendWindowValid(own)) {
            step.Kind = TResendStepKind::BadSchedule;
            return step;
        }
        step.Window = own;
        break;
    case TFaxResendTiming::NewSchedule:
        step.Window = chosen;
        break;
    }
    // Reached only by a step that stays Send; with timing Now its Window is still the default one.
    step.DeleteIfSent = recvdSent == 'F';
    return step;
}

TResendStep PlanSmsResend(char recvdSent, bool lineExists)
{
    TResendStep step;
    if (!lineExists)
        step.Kind = TResendStepKind::MissingLine;
    else
        step.DeleteIfSent = recvdSent == 'F';
    return step;
}

AnsiString FaxResendQuestion(std::size_t count)
{
    if (count == 1)
        return "Confermare il reinvio del fax selezionato?";
    return "Confermare il reinvio dei " + std::to_string(count) + " fax selezionati?";
}

AnsiString SmsResendQuestion(std::size_t count)
{
    if (count == 1)
        return "Confermare il reinvio dell'SMS selezionato?";
    return "Confermare il reinvio dei " + std::to_string(count) + " SMS selezionati?";
}

AnsiString NewScheduleCaption(std::string_view caption, std::size_t count)
{
    AnsiString text(caption);
    if (count > 1)
        text += " (" + std::to_string(count) + " fax selezionati)";
    return text;
}

AnsiString GatherResendErrors(const std::vector<AnsiString>& errors)
{
    AnsiString text;
    for (const AnsiString& e : errors)
        text += e + "\r\n";
    return text;
}

} // namespace orv::mainwin
