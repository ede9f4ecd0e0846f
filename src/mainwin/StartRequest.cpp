/*
 * Turns the first command-line argument into a TStartRequest and looks after the files that come
 * with it. ParseStartArguments tries the known prefixes in turn and finally a plain file path; the
 * two prefixes that carry parameters hand them to parsePairs, which lets ParseMailtoParam cut one
 * pair after another out of the text. Attachments go straight into the request or wait in its
 * Prompts until AnswerStartPrompt gets a Yes. Once the files are no longer needed, the delete
 * functions remove the marked ones that lie in the temporary folder.
 */
#include "StartRequest.h"

#include "HtmlHelpers.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <QString>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace orv::mainwin {

using orv::chars::trim;

namespace {

bool isUtf8(std::string_view text)
{
    // Decoding replaces invalid bytes with U+FFFD, so encoding again no longer gives the same
    // bytes. A lone E8, for instance, comes back as EF BF BD.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8() ==
           QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A command-line text as Windows-1252. A text that is not UTF-8 comes from a sender that wrote its
// own code page: its bytes are kept.
AnsiString argText(std::string_view utf8)
{
    return isUtf8(utf8) ? orv::text::utf8ToWin1252(utf8) : AnsiString(utf8);
}

// Line breaks written as URL escapes, in the order that keeps "%0D%0A" one break.
AnsiString decodeLineBreaks(const AnsiString& text)
{
    AnsiString out = text;
    // With "%0d" first, "a%0D%0Ab" would end up with two breaks, because the "%0a" left over would
    // be replaced on its own.
    for (const char* escape : {"%0d%0a", "%0d", "%0a"}) {
        const std::string_view esc(escape);
        // Lowered again for each escape because `out` has changed; lowering ASCII keeps the
        // length, so positions found here also fit `out`.
        std::string lower = orv::chars::lowerAscii(out);
        AnsiString next;
        std::size_t from = 0;
        for (std::size_t p = lower.find(esc); p != std::string::npos; p = lower.find(esc, from)) {
            next.append(out, from, p - from);
            next += "\r\n";
            from = p + esc.size();
        }
        next.append(out, from);
        out = std::move(next);
    }
    return out;
}

// The position of `key` in `lower` at the start or right after an "&"; npos when absent.
std::size_t findKey(const std::string& lower, std::string_view key)
{
    // The "&" test keeps "cc=" from matching inside "bcc=": in "bcc=a&cc=b" the hit at 1 follows a
    // "b" and is skipped, and the one at 6 is returned.
    for (std::size_t p = lower.find(key); p != std::string::npos; p = lower.find(key, p + 1))
        if (p == 0 || lower[p - 1] == '&')
            return p;
    return std::string::npos;
}

// Parses "key=value&..." pass after pass for `keys` until a pass finds none or the text ends.
template <std::size_t N>
void parsePairs(std::string rest, const std::array<std::pair<const char*, AnsiString*>, N>& keys,
                bool deleteAfterUse, TStartRequest& request)
{
    if (!rest.empty() && rest.front() == '&')
        rest.erase(0, 1);
    // A pass takes each key at most once, so "cc=a&cc=b" needs two. Unknown keys stay in `rest`; a
    // pass that finds nothing ends the loop, and each hit shortens `rest`, so it cannot run
    // forever.
    bool found = true;
    while (found && !rest.empty()) {
        found = false;
        for (const auto& [key, target] : keys) {
            bool foundHere = false;
            const bool more = ParseMailtoParam(key, *target, rest, deleteAfterUse, foundHere, request);
            found = found || foundHere;
            if (!more)
                return;
        }
    }
}

} // namespace

bool ParseMailtoParam(std::string_view key, AnsiString& target, std::string& rest, bool deleteAfterUse,
                      bool& found, TStartRequest& request)
{
    // Searched in a lowered copy but cut from the original, so keys match in either case and
    // values keep theirs.
    const std::size_t at = findKey(orv::chars::lowerAscii(rest), key);
    if (at == std::string::npos)
        return true;
    found = true;
    // For "body=" in "subject=a&body=b&cc=c", `at` is 10, `raw` is "b" and `rest` becomes
    // "subject=a&cc=c". The cut comes before decoding, so an ampersand written as "%26" stays part
    // of its value.
    const std::string kept = rest.substr(0, at);
    std::string after = rest.substr(at + key.size());
    const std::size_t amp = after.find('&');
    const std::string raw = after.substr(0, amp);
    after = amp == std::string::npos ? std::string() : after.substr(amp + 1);
    rest = kept + after;
    // Taking the last pair leaves the "&" that stood before it: "subject=a&body=b" would otherwise
    // leave "subject=a&".
    if (!rest.empty() && rest.back() == '&' && after.empty())
        rest.pop_back();

    if (key == "attach_path=") {
        // "/tmp/a.pdf|Offerta.pdf" gives the path "/tmp/a.pdf" and the shown name "Offerta.pdf".
        // The path must not go through argText, or names with accents would no longer match the
        // file.
        const std::string value = UnescapeHtmlUrlUtf8(raw);
        const std::size_t bar = value.find('|');
        const std::string path = value.substr(0, bar);
        const AnsiString name = bar == std::string::npos ? AnsiString() : argText(value.substr(bar + 1));
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as not found instead of
        // raising an exception.
        if (!path.empty() && fs::is_regular_file(fs::path(path), ec)) {
            // A web link can name any file the user can read, so nothing is attached before a Yes.
            // The filled Path is what makes the prompt a question for AnswerStartPrompt.
            if (request.Source == TStartSource::MailUrl)
                request.Prompts.push_back({{"Il collegamento chiede di allegare al messaggio il file \"" +
                                                argText(path) + "\".\r\nAllegare il file?",
                                            MsgBoxFlags::YesNo},
                                           path, name, deleteAfterUse});
            else
                AddStartAttachment(request, path, name, deleteAfterUse);
        } else {
            request.Prompts.push_back({{"Attachment non trovato: " + argText(path), MsgBoxFlags::Error}, {}, {}, false});
        }
        target.clear();
        return !rest.empty();
    }

    AnsiString value = UnescapeHtmlUrl(argText(raw));
    // Only these two keys get the line-break and double-encoding treatment; the other texts stay
    // as unescaped.
    if ((key == "body=" || key == "destinatario=") && !value.empty()) {
        value = decodeLineBreaks(value);
        // A sender that put UTF-8 bytes in its (code-page) text: the bytes read as "Ã¨".
        if (value.find('\xC3') != std::string::npos && isUtf8(value))
            value = orv::text::utf8ToWin1252(value);
    }
    // A repeated key adds to the earlier value: two bodies are joined by a line break, two "cc="
    // by "; ", and other keys without a separator, so "subject=a&subject=b" gives "ab".
    if (!target.empty()) {
        if (key == "body=")
            target += "\r\n";
        else if (key == "cc=" || key == "bcc=")
            target += "; ";
    }
    target += value;
    return !rest.empty();
}

void AddStartAttachment(TStartRequest& request, const std::string& path, const AnsiString& displayName,
                        bool deleteAfterUse)
{
    TAttachListEle ele;
    ele.SourcePath = path;
    ele.FileName = displayName.empty() ? argText(fs::path(path).filename().string()) : displayName;
    std::error_code ec;
    const auto size = fs::file_size(fs::path(path), ec);
    // The error must be tested first, because a failed file_size returns the largest uintmax_t,
    // which the limit would turn into 2147483647. Files larger than that are recorded with that
    // size.
    ele.Size = ec ? 0
                  : static_cast<std::int32_t>(
                        std::min<std::uintmax_t>(size, std::numeric_limits<std::int32_t>::max()));
    ele.PartIndex = -1;
    ele.DeleteAfterUse = deleteAfterUse;
    request.Attachments.push_back(std::move(ele));
}

void AnswerStartPrompt(TStartRequest& request, const TStartPrompt& prompt, MsgBoxAnswer answer)
{
    // The prompt stays in Prompts, so answering the same one Yes twice attaches its file twice.
    if (!prompt.Path.empty() && answer == MsgBoxAnswer::IDYES)
        AddStartAttachment(request, prompt.Path, prompt.Name, prompt.DeleteAfterUse);
}

TStartRequest ParseStartArguments(const std::vector<std::string>& args)
{
    TStartRequest r;
    // The untouched defaults mean the normal window with no source.
    if (args.empty() || args.front().empty() || args.front().size() > MaxArgumentBytes)
        return r;
    const std::string& arg = args.front();

    if (orv::chars::startsWithText1252(arg, "/eml:")) {
        r.StartMode = TStartMode::ViewEml;
        r.Source = TStartSource::Eml;
        r.EmlPath = arg.substr(5);
        return r;
    }

    if (orv::chars::startsWithText1252(arg, "/mailurl:")) {
        r.StartMode = TStartMode::NewEMail;
        r.Source = TStartSource::MailUrl;
        std::string url = arg.substr(9);
        const std::size_t scheme = orv::chars::lowerAscii(url).find("mailto:");
        // Whatever precedes "mailto:" goes too, together with its 7 characters; a link without the
        // scheme is taken as it stands.
        if (scheme != std::string::npos)
            url.erase(0, scheme + 7);
        std::size_t split = url.find('?');
        // Some links have no "?", so the first "&" then ends the recipient, as in
        // "NAME&subject=Ciao".
        if (split == std::string::npos)
            split = url.find('&');
        r.mailto = UnescapeHtmlUrl(argText(url.substr(0, split)));
        const std::string params = split == std::string::npos ? std::string() : url.substr(split + 1);
        AnsiString attach;
        const std::array<std::pair<const char*, AnsiString*>, 5> keys{{
            {"subject=", &r.subject}, {"body=", &r.body}, {"bcc=", &r.bcc}, {"cc=", &r.cc},
            {"attach_path=", &attach}}};
        // Attachments of a link are marked for deletion, but DeleteTempAttachments still spares
        // those outside the temporary folder.
        parsePairs(params, keys, true, r);
        return r;
    }

    if (orv::chars::startsWithText1252(arg, "/fromlumaq:")) {
        r.Source = TStartSource::Lumaq;
        AnsiString attach;
        const std::array<std::pair<const char*, AnsiString*>, 15> keys{{
            {"iddb=", &r.iddb}, {"idpra=", &r.idpra}, {"idlq=", &r.idlq}, {"openposition=", &r.openposition},
            {"tipoaccount=", &r.tipoaccount}, {"fromaddress=", &r.fromaddress}, {"account=", &r.account},
            {"subject=", &r.subject}, {"cc=", &r.cc}, {"attach_path=", &attach},
            {"nomecontatto=", &r.nomecontatto}, {"destinatario=", &r.destinatario}, {"body=", &r.body},
            {"deleteattach=", &r.deleteattach}, {"parenthwnd=", &r.parenthwnd}}};
        // The delete mark is left off here because "deleteattach=" may come after "attach_path=";
        // it is set below once all pairs are read.
        parsePairs(arg.substr(11), keys, false, r);
        // Each X becomes a blank and the outer blanks are trimmed: "XX123x" gives "123", while
        // "12X3" gives "12 3".
        std::replace_if(r.idpra.begin(), r.idpra.end(), [](char c) { return c == 'X' || c == 'x'; }, ' ');
        r.idpra = trim(r.idpra);
        // A document link wins over `iddb` and `tipoaccount`, which are looked at only when `idlq`
        // is empty. An unknown account letter leaves the normal window.
        if (!r.idlq.empty()) {
            r.StartMode = orv::chars::sameText1252(r.openposition, "S") ? TStartMode::Normal : TStartMode::OpenLinked;
        } else if (!r.iddb.empty() && !r.tipoaccount.empty()) {
            switch (orv::chars::upperAscii(r.tipoaccount.front())) {
            case 'F': r.StartMode = TStartMode::NewFax; break;
            case 'P': r.StartMode = TStartMode::NewEMail; break;
            case 'S': r.StartMode = TStartMode::NewSMS; break;
            default: break;
            }
        }
        // Must follow the choice of mode: only e-mail starts honour the sender's "S", so fax and
        // SMS files stay unmarked.
        if (r.StartMode == TStartMode::NewEMail && orv::chars::sameText1252(r.deleteattach, "S"))
            for (TAttachListEle& a : r.Attachments)
                a.DeleteAfterUse = true;
        return r;
    }

    std::error_code ec;
    // An argument that is neither a known prefix nor an existing file falls through to the normal
    // window.
    if (fs::is_regular_file(fs::path(arg), ec)) {
        r.StartMode = TStartMode::NewEMail;
        r.Source = TStartSource::Document;
        AddStartAttachment(r, arg, {}, false);
    }
    return r;
}

int DeleteStartAttachments(const TStartRequest& request, const fs::path& tempFolder)
{
    return DeleteTempAttachments(request.Attachments, tempFolder);
}

int DeleteTempAttachments(const TAttachList& attachments, const fs::path& tempFolder)
{
    std::error_code ec;
    // Both sides are made canonical, so symbolic links and ".." cannot make an outside file look
    // as if it lay in the folder. If the folder cannot be resolved, nothing is deleted.
    const fs::path temp = fs::canonical(tempFolder, ec);
    if (ec)
        return 0;
    int deleted = 0;
    for (const TAttachListEle& a : attachments) {
        if (!a.DeleteAfterUse || a.SourcePath.empty())
            continue;
        const fs::path file = fs::canonical(fs::path(a.SourcePath), ec);
        if (ec)
            continue;
        // With the folder "/tmp/orv", "/tmp/orv/a.pdf" gives "a.pdf" and is deleted, "/tmp/x.pdf"
        // gives "../x.pdf" and is kept, and "." is the folder itself.
        const fs::path rel = file.lexically_relative(temp);
        if (rel.empty() || *rel.begin() == ".." || rel == ".")
            continue;
        // A failed removal is not counted and does not stop the remaining files.
        if (fs::remove(file, ec))
            ++deleted;
    }
    return deleted;
}

} // namespace orv::mainwin
