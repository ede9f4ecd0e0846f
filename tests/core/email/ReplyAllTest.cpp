/*
 * Checks who a reply to everybody goes to and what subject it gets. Each group is a table of cases
 * run through one body: the address cases fill a received message, call PrepareReplyAll and read
 * MsgTo and MsgCc of the reply, while the subject cases leave the received message empty and vary
 * the answered one. RemoveAddressFromList is tested on its own first. Lists are compared as whole
 * text, so order, display names and the spacing after commas count as much as the addresses.
 */
#include "CaseName.h"
#include "ReplyAll.h"

#include "BFSMsg.h"
#include "EmailAddress.h"
#include "IdMessage.h"

#include <gtest/gtest.h>

namespace {

using orv::test::caseName;

struct RemoveCase { const char* name; const char* list; const char* address; const char* left; };
class RemoveAddress : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveAddress, DropsEveryEntryOfThatAddress)
{
    TIdEmailAddressList list;
    list.SetEMailAddresses(GetParam().list);
    RemoveAddressFromList(list, GetParam().address);
    EXPECT_EQ(list.EMailAddresses(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Lists, RemoveAddress, ::testing::Values(
    RemoveCase{"every_case_variant", "A@x.it, Bea <b@x.it>, Anna <a@X.IT>", " a@x.it ", "Bea <b@x.it>"},
    RemoveCase{"absent", "a@x.it", "c@x.it", "a@x.it"},
    RemoveCase{"blank_removes_nothing", "a@x.it, b@x.it", "  ", "a@x.it, b@x.it"},
    RemoveCase{"name_is_not_address", "Anna <a@x.it>", "Anna", "Anna <a@x.it>"},
    RemoveCase{"empty_list", "", "a@x.it", ""}),
    caseName);

// The fields from, to, cc and replyTo fill the received message, own is the user's address, and
// msgTo and msgCc are the expected lists.
struct ReplyCase {
    const char* name;
    const char* from;
    const char* to;
    const char* cc;
    const char* replyTo;
    const char* own;
    const char* msgTo;
    const char* msgCc;
};
class ReplyAll : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyAll, AddressesEverybodyOnce)
{
    const ReplyCase& c = GetParam();
    TIdMessage received;
    received.From.SetText(c.from);
    received.Recipients.SetEMailAddresses(c.to);
    received.CCList.SetEMailAddresses(c.cc);
    received.ReplyTo.SetEMailAddresses(c.replyTo);
    TBFSMsg answered;
    answered.MsgSubject = "Preventivo";
    TBFSMsg reply;
    PrepareReplyAll(received, c.own, answered, reply);
    EXPECT_EQ(reply.MsgTo, c.msgTo);
    EXPECT_EQ(reply.MsgCc, c.msgCc);
}

INSTANTIATE_TEST_SUITE_P(Mails, ReplyAll, ::testing::Values(
    ReplyCase{"sender_first_own_removed", "Mario Rossi <rossi@studio.it>", "me@x.it, Anna <anna@x.it>",
              "Luca <luca@x.it>", "", "me@x.it",
              "Mario Rossi <rossi@studio.it>, Anna <anna@x.it>", "Luca <luca@x.it>"},
    ReplyCase{"sent_to_self_only", "Io <me@x.it>", "me@x.it", "Luca <luca@x.it>", "", "ME@x.it",
              "Io <me@x.it>", "Luca <luca@x.it>"},
    ReplyCase{"sent_to_self_and_other", "Io <me@x.it>", "Me@X.it, anna@x.it", "", "", "me@x.it",
              "anna@x.it", ""},
    ReplyCase{"reply_to_also_in_to", "rossi@studio.it", "me@x.it, UFFICIO@studio.it", "",
              "Ufficio <ufficio@studio.it>", "me@x.it", "Ufficio <ufficio@studio.it>", ""},
    ReplyCase{"reply_to_also_in_cc", "rossi@studio.it", "anna@x.it", "Ufficio@Studio.it, luca@x.it",
              "ufficio@studio.it", "me@x.it", "ufficio@studio.it, anna@x.it", "luca@x.it"},
    ReplyCase{"two_reply_to", "rossi@studio.it", "me@x.it", "", "a@studio.it, b@studio.it", "me@x.it",
              "a@studio.it, b@studio.it", ""},
    ReplyCase{"reply_to_is_own", "rossi@studio.it", "me@x.it, anna@x.it", "", "me@x.it", "me@x.it",
              "rossi@studio.it, anna@x.it", ""},
    ReplyCase{"sender_repeated_in_cc", "rossi@studio.it", "me@x.it", "ROSSI@studio.it, luca@x.it", "",
              "me@x.it", "rossi@studio.it", "luca@x.it"},
    ReplyCase{"own_repeated_in_to", "rossi@studio.it", "anna@x.it, me@x.it, ME@X.IT", "", "", "me@x.it",
              "rossi@studio.it, anna@x.it", ""},
    ReplyCase{"blank_own_removes_nothing", "rossi@studio.it", "me@x.it", "", "", "",
              "rossi@studio.it, me@x.it", ""},
    ReplyCase{"no_sender", "", "me@x.it, anna@x.it", "", "", "me@x.it", "anna@x.it", ""}),
    caseName);

struct SubjectCase { const char* name; const char* subject; const char* utf8; const char* reSubject; const char* reUtf8; };
class ReplyAllSubject : public ::testing::TestWithParam<SubjectCase> {};

// MsgSubject gets "Re: " even when it already starts with it or is empty. SubjectUtf8 gets it only
// when it holds text: an empty one stays empty, so "Città" without a UTF-8 form does not end up
// with a bare "Re: " there.
TEST_P(ReplyAllSubject, AlwaysPrefixesRe)
{
    const SubjectCase& c = GetParam();
    TBFSMsg answered;
    answered.MsgSubject = c.subject;
    answered.SubjectUtf8 = c.utf8;
    TBFSMsg reply;
    PrepareReplyAll(TIdMessage{}, "me@x.it", answered, reply);
    EXPECT_EQ(reply.MsgSubject, c.reSubject);
    EXPECT_EQ(reply.SubjectUtf8, c.reUtf8);
}

INSTANTIATE_TEST_SUITE_P(Subjects, ReplyAllSubject, ::testing::Values(
    SubjectCase{"plain", "Ciao", "Ciao", "Re: Ciao", "Re: Ciao"},
    SubjectCase{"already_re", "Re: Ciao", "Re: Ciao", "Re: Re: Ciao", "Re: Re: Ciao"},
    SubjectCase{"empty", "", "", "Re: ", ""},
    SubjectCase{"no_utf8_form", "Città", "", "Re: Città", ""}),
    caseName);

} // namespace
