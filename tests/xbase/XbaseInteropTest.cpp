// Tables exchanged with python3-dbf, an implementation of the format written by others: each side
// reads what the other wrote. Skipped when the Debian package is not installed, failed then in CI.

#include "KTTable.h"
#include "Win1252.h"
#include "MissingTool.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbtest;

extern char** environ;

namespace {

const char* const python = "/usr/bin/python3";

std::string trimRight(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Runs python with `script` and `args`; its standard output, or nullopt when it failed.
std::optional<std::string> runPython(const std::string& script, const std::vector<std::string>& args,
                                     const TempDir& dir)
{
    const std::string out = dir.file("python.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{python, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, python, &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const Bytes bytes = readBytes(out);
    return std::string(bytes.begin(), bytes.end());
}

class XbaseInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!runPython("import dbf", {}, dir))
            ORV_SKIP_WITHOUT_TOOL("python3-dbf");
    }
    TempDir dir;
};

// Prints each record as fields joined by '|' (memo included), in UTF-8.
const char* const dumpScript = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_ONLY)
for r in t:
    vals = []
    for name in t.field_names:
        v = r[name]
        if v is None:
            v = ''
        if isinstance(v, dbf.Date) or hasattr(v, 'strftime'):
            v = v.strftime('%Y%m%d') if v else ''
        vals.append(str(v).strip())
    print('|'.join(vals) + ('|*' if dbf.is_deleted(r) else ''))
t.close()
)";

} // namespace

TEST_F(XbaseInterop, PythonReadsWhatTheEngineAppended)
{
    const std::string base = dir.file("SCAMBIO");
    writeTable(base, sampleTable());
    {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base, true);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(KTLock(t), 0);
        KTAppendStart(t);
        KTPutStr(t, "NOME", "Città d'Aosta");
        KTPutInt(t, "NUM", 123456);
        KTPutStr(t, "IMPORTO", "     -3.75");
        KTPutStr(t, "DATA", "19991231");
        KTPutMemo(t, "NOTE", std::string(150, 'x') + "\r\nè fine");
        KTAppend(t);
        KTGo(t, 2);
        KTPutMemo(t, "NOTE", "aggiunta dopo");
        KTWriteBuffer(t);
        KTFlush(t);
        KTUnlock(t);
        closeTable(t);
    }
    const auto out = runPython(dumpScript, {base + ".DBF"}, dir);
    ASSERT_TRUE(out.has_value());
    const std::string expected = orv::text::win1252ToUtf8(
        "Rossi Perché|42|1234.5|20240229|prima nota\n"
        "Bianchi|7|||aggiunta dopo\n"
        "Città d'Aosta|123456|-3.75|19991231|" + std::string(150, 'x') + "\r\nè fine\n");
    EXPECT_EQ(*out, expected);
}

TEST_F(XbaseInterop, EngineReadsAPythonTableWithoutMemos)
{
    const std::string base = dir.file("senzamemo");
    const char* script = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NOME C(20); NUM N(6,0); DATA D', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Perch\u00e9 no', 12, dbf.Date(2024, 2, 29)))
t.append(('secondo', -3, None))
dbf.delete(t[1])
t.close()
)";
    ASSERT_TRUE(runPython(script, {base}, dir).has_value());
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->DataFile->version(), 3);
    ASSERT_EQ(KTRecCount(t), 2u);
    KTGo(t, 1);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "Perché no");
    EXPECT_EQ(KTFieldInt(t, "NUM"), 12);
    EXPECT_EQ(KTFieldStr(t, "DATA"), "20240229");
    EXPECT_FALSE(KTDeleted(t));
    KTGo(t, 2);
    EXPECT_EQ(KTFieldInt(t, "NUM"), -3);
    EXPECT_TRUE(KTDeleted(t));
}

// python3-dbf writes FoxPro tables its own way: no end-of-file byte after the last record and memo
// files that end with the last memo instead of its last block. The archives shared with the other
// product always have both, and the open refuses a table without them; once the two are added the
// records and memos python wrote read back as written.
TEST_F(XbaseInterop, EngineReadsFoxProRecordsAndMemosWrittenByPython)
{
    const std::string base = dir.file("FOXPRO");
    writeTable(base, sampleTable());
    const char* script = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Gi\u00e0 scritto', 77, 0.5, dbf.Date(2001, 9, 11), 'memo scritto da python ' * 5))
t.append(('senza memo', 1, 0, None, ''))
t.close()
)";
    ASSERT_TRUE(runPython(script, {base + ".DBF"}, dir).has_value());
    {
        TKTDatabase db;
        EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base, true); }), "\"" + base + ".DBF\" non è un archivio valido.");
    }
    Bytes dbf = readBytes(base + ".DBF");
    if (dbf.back() != 26)
        dbf.push_back(26);
    writeBytes(base + ".DBF", dbf);
    Bytes fpt = readBytes(base + ".FPT");
    fpt.resize(std::size_t{be32(fpt, 0)} * 64, 0);
    writeBytes(base + ".FPT", fpt);

    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base, true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(KTRecCount(t), 4u);
    KTGo(t, 1);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "prima nota");
    KTGo(t, 3);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "Già scritto");
    EXPECT_EQ(KTFieldInt(t, "NUM"), 77);
    EXPECT_EQ(KTFieldCurr(t, "IMPORTO"), 5000);
    EXPECT_EQ(KTFieldStr(t, "DATA"), "20010911");
    std::string memo;
    for (int i = 0; i < 5; ++i)
        memo += "memo scritto da python ";
    EXPECT_EQ(trimRight(KTMemoStr(t, "NOTE")), trimRight(memo));
    KTGo(t, 4);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "");
}
