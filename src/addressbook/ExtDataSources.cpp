/*
 * Opens external address books from three kinds of source and hands back their rows as text. Both
 * SQL sources share one base that owns a named Qt connection, runs a statement with bound values
 * and copies the result into an in-memory row store that outlives the query. The CSV source opens
 * an in-memory SQLite database and, while it is being constructed, turns each listed file into a
 * table there, so later selects never touch the files. The ODBC source only prepares the
 * connection string and the time-outs. The xBase source wraps a connector obtained from a factory
 * that must be registered before such a book is opened.
 */
#include "ExtDataSources.h"

#include "Errors.h"
#include "TextChars.h"
#include "TextQt.h"
#include "WholeFile.h"
#include "WindowsPaths.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Read when an ODBC source is constructed, so a change affects later connections and leaves open
// ones as they are.
std::atomic<long long> odbcLoginSeconds{15};
std::atomic<ExtRubXBaseFactory> xbaseFactory{nullptr};
// Gives each source its own Qt connection name. Qt keeps connections in one registry by name, and
// adding a name twice would replace the earlier connection.
std::atomic<unsigned> connectionCounter{0};

const char* const fuoriIntervallo = "Record fuori intervallo.";

// Rows of a select held in memory: the texts of every cell, row by row, in one buffer.
class KeptRows final : public ExtRubRows {
public:
    explicit KeptRows(std::vector<AnsiString> columns) : m_columns(std::move(columns)) {}

    // The buffer a row's cells are appended to, each followed by endCell().
    [[nodiscard]] std::string& text() { return m_text; }
    // Records where the cell just written stops. An empty cell repeats the previous end, so it
    // still takes its place in m_ends.
    void endCell() { m_ends.push_back(m_text.size()); }
    void endRow() { ++m_count; }

    [[nodiscard]] int RecordCount() const override { return m_count; }

    // A refused number leaves the current row as it was. A fresh result has no current row, so
    // this must succeed once before Value() can be used.
    void GotoRow(int n) override
    {
        if (n < 1 || n > m_count)
            throw EOrvanto(fuoriIntervallo);
        m_current = n;
    }

    [[nodiscard]] std::string_view Value(std::string_view alias) const override
    {
        const int column = find(alias);
        if (column < 0)
            throw EOrvanto("Colonna \"" + AnsiString(alias) + "\" non presente nel risultato della ricerca.");
        if (m_current < 1)
            throw EOrvanto(fuoriIntervallo);
        // Cells are numbered row by row. With 3 columns, row 2 and column index 1 give cell (2 -
        // 1) * 3 + 1 = 4, whose text lies between m_ends[3] and m_ends[4]. This holds only if
        // every row had exactly one endCell() per column.
        const std::size_t cell =
            static_cast<std::size_t>(m_current - 1) * m_columns.size() + static_cast<std::size_t>(column);
        const std::size_t begin = cell == 0 ? 0 : m_ends[cell - 1];
        // The view points into m_text, so appending to text() could invalidate it. Select()
        // finishes filling the rows before it hands them out.
        return std::string_view(m_text).substr(begin, m_ends[cell] - begin);
    }

    [[nodiscard]] bool HasColumn(std::string_view alias) const override { return find(alias) >= 0; }

private:
    // When two columns have the same name the leftmost one wins; the other cannot be reached by
    // alias.
    [[nodiscard]] int find(std::string_view alias) const
    {
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (orv::chars::sameText1252(m_columns[i], alias))
                return static_cast<int>(i);
        return -1;
    }

    std::vector<AnsiString> m_columns;
    std::string m_text;
    std::vector<std::size_t> m_ends;   // end of each cell in m_text
    int m_count = 0;
    // 1-based; 0 means that no row has been chosen yet.
    int m_current = 0;
};

// Puts the driver's text first and the database's on a second line, once only if they are equal.
// The result is never empty, so each exception built from it has a message.
AnsiString errorText(const QSqlError& error)
{
    QString text = error.driverText();
    const QString detail = error.databaseText();
    if (!detail.isEmpty() && detail != text)
        text = text.isEmpty() ? detail : text + u'\n' + detail;
    if (text.isEmpty())
        text = QStringLiteral("Errore sconosciuto della sorgente dati.");
    return orv::text::toWin1252(text);
}

// A book read through a Qt SQL driver on a connection of its own.
class QtSqlSource : public ExtRubDataSource {
public:
    // `missing`: the message when Qt has no such driver.
    QtSqlSource(const QString& driver, const char* missing)
        : m_name(QStringLiteral("orv_extrub_%1").arg(connectionCounter.fetch_add(1)))
    {
        // The handle returned here is a temporary that is gone before the body runs, so the name
        // can be removed at once. The removal has to happen here because a constructor that throws
        // never gets its destructor run.
        if (!QSqlDatabase::addDatabase(driver, m_name).isValid()) {
            QSqlDatabase::removeDatabase(m_name);
            throw EOrvanto(missing);
        }
    }
    // Also runs when a derived constructor throws, since this base is complete by then. A failed
    // open or a half-loaded CSV book therefore still gives up its connection.
    ~QtSqlSource() override { Close(); }
    QtSqlSource(const QtSqlSource&) = delete;
    QtSqlSource& operator=(const QtSqlSource&) = delete;

    // The false argument keeps Qt from opening the connection as a side effect of looking it up;
    // the derived constructors open it themselves after setting its options.
    [[nodiscard]] QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

    std::unique_ptr<ExtRubRows> Select(const AnsiString& sql, const std::vector<AnsiString>& values) override
    {
        // Close() empties the name, which is how a closed source is recognised.
        if (m_name.isEmpty())
            throw EOrvanto("La rubrica esterna non è connessa.");
        QSqlQuery query(database());
        // Has to be set before the statement is executed. The rows are read once from first to
        // last, and going back is left to KeptRows.
        query.setForwardOnly(true);
        if (!query.prepare(orv::text::fromWin1252(sql)))
            throw EOrvanto(errorText(query.lastError()));
        // Values are matched to the '?' marks by position, so their order in the vector matters.
        for (const AnsiString& value : values)
            query.addBindValue(orv::text::fromWin1252(value));
        if (!query.exec())
            throw EOrvanto(errorText(query.lastError()));
        const QSqlRecord record = query.record();
        const int columns = record.count();
        if (columns > maxExtRubColumns)
            throw EOrvanto("Il risultato della ricerca ha troppe colonne.");
        std::vector<AnsiString> names;
        names.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            names.push_back(orv::text::toWin1252(record.fieldName(i)));
        auto rows = std::make_unique<KeptRows>(std::move(names));
        while (query.next()) {
            // Tested before the row is stored: a result of exactly maxExtRubRows rows is accepted,
            // and one row more raises and discards everything read so far.
            if (rows->RecordCount() >= maxExtRubRows)
                throw EOrvanto("La ricerca ha trovato più di " + std::to_string(maxExtRubRows) +
                               " righe: restringere la ricerca.");
            for (int i = 0; i < columns; ++i) {
                const QVariant v = query.value(i);
                // A NULL adds no text but must still end its cell, or every later cell of the
                // result would shift by one.
                if (!v.isNull())
                    rows->text() += orv::text::toWin1252(v.toString());
                rows->endCell();
            }
            rows->endRow();
        }
        // next() returns false both at the end of the rows and on a failed fetch; only the error
        // tells them apart. Without this test a broken fetch would pass for a shorter result.
        if (query.lastError().isValid())
            throw EOrvanto(errorText(query.lastError()));
        return rows;
    }

    void Close() noexcept override
    {
        // Makes a second call harmless, as when the destructor follows an explicit Close().
        if (m_name.isEmpty())
            return;
        {
            // This handle lives in its own block because Qt requires that no QSqlDatabase copy
            // exists when the connection is removed.
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    // The key of the connection in Qt's registry, empty once closed. The source keeps no
    // QSqlDatabase member, which would be a copy still alive at removal.
    QString m_name;
};

// --- ODBC ---------------------------------------------------------------------------------------------

QString odbcConnectionString(const AnsiString& connection)
{
    const std::string_view text = orv::chars::trimBlanks(connection);
    // Qt's driver takes a string naming DRIVER= or SERVER= as it stands and anything else as a data
    // source name it prefixes with "DSN=": a "DSN=..." string loses its own key so it is not doubled.
    const std::string upper = orv::chars::upperAscii(text);
    // The tests run on the upper-case copy, so "dsn=" counts too, while the result is cut from the
    // original text and keeps its case. "DSN=Rubrica;UID=a" becomes "Rubrica;UID=a";
    // "DSN=Rubrica;SERVER=b" is passed whole.
    if (upper.find("DRIVER=") == std::string::npos && upper.find("SERVER=") == std::string::npos &&
        upper.rfind("DSN=", 0) == 0)
        return orv::text::fromWin1252(text.substr(4));
    return orv::text::fromWin1252(text);
}

// --- CSV ----------------------------------------------------------------------------------------------

struct CsvFormat {
    char separator = ',';
    bool header = true;
    bool utf8 = false;
};

// The value of the extended property that begins with `key` ("FMT=Delimited("), up to `end`.
std::optional<std::string> property(const std::string& upperProps, const std::string& props, std::string_view key,
                                    char end)
{
    // The key is looked up in the upper-case copy and the value cut from the original at the same
    // offset, so both strings must have the same length and `key` must be given in upper case.
    const std::size_t at = upperProps.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t from = at + key.size();
    // The search for the end starts one character into the value. "FMT=Delimited())" thus gives
    // ")" as separator instead of an empty text. With no end mark the value runs to the end of the
    // properties.
    const std::size_t to = props.find(end, from + 1);   // the separator itself may be the end mark
    return props.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

CsvFormat csvFormat(const AnsiString& exProps)
{
    CsvFormat f;
    const std::string upper = orv::chars::upperAscii(exProps);
    // Only a value of exactly one byte is taken as separator. Something like "Delimited(ab)"
    // leaves the comma in place.
    if (const auto sep = property(upper, exProps, "FMT=DELIMITED(", ')'); sep && sep->size() == 1)
        f.separator = (*sep)[0];
    else if (upper.find("FMT=TABDELIMITED") != std::string::npos)
        f.separator = '\t';
    // Only "NO", in any case and with blanks around it, turns the header off; other values keep
    // it.
    if (const auto hdr = property(upper, exProps, "HDR=", ';'))
        f.header = !orv::chars::sameTextAscii(orv::chars::trimBlanks(*hdr), "NO");
    if (const auto cs = property(upper, exProps, "CHARACTERSET=", ';'))
        f.utf8 = orv::chars::trimBlanks(*cs) == "65001";
    return f;
}

// Splits the file's text into records of fields: '"' quotes a field (doubled inside it), a quoted
// field may span lines, CR LF, LF and CR end a record. An unclosed quote runs to the end of the file.
class CsvSplitter {
public:
    // Keeps a reference to the text, not a copy, so the text must outlive the splitter.
    CsvSplitter(const QString& text, QChar separator) : m_text(text), m_sep(separator) {}

    // Reads one record into `fields`, reusing the strings a previous call left there, and returns
    // false once the text is used up. A line end closing the file adds no record: "a,b" plus CR LF
    // gives one record and leaves m_pos at the end.
    bool next(std::vector<QString>& fields)
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        const QChar* data = m_text.constData();
        std::size_t count = 0;
        auto put = [&](QString value) {
            if (count < fields.size())
                fields[count] = std::move(value);
            else
                fields.push_back(std::move(value));
            ++count;
        };
        for (;;) {
            // One field: a plain run up to the separator or the line end, or a quoted value.
            qsizetype i = m_pos;
            // A quote opens a quoted value only as the very first character of a field. Further on
            // in a plain field, even after a blank, it is ordinary text.
            if (i < n && data[i] == u'"') {
                QString value;
                ++i;
                for (;;) {
                    qsizetype close = i;
                    while (close < n && data[close] != u'"')
                        ++close;
                    value.append(data + i, close - i);
                    if (close >= n) {   // unclosed: the rest of the file
                        i = n;
                        break;
                    }
                    // Two quotes in a row stand for one, and the value goes on after them: "a""b"
                    // in quotes is read as the run a, one quote, then the run b.
                    if (close + 1 < n && data[close + 1] == u'"') {
                        value.append(u'"');
                        i = close + 2;
                        continue;
                    }
                    i = close + 1;
                    break;
                }
                // Text after the closing quote belongs to the same field.
                qsizetype end = i;
                while (end < n && data[end] != m_sep && data[end] != u'\r' && data[end] != u'\n')
                    ++end;
                value.append(data + i, end - i);
                i = end;
                put(std::move(value));
            } else {
                qsizetype end = i;
                while (end < n && data[end] != m_sep && data[end] != u'\r' && data[end] != u'\n')
                    ++end;
                put(QString(data + i, end - i));
                i = end;
            }
            if (i < n && data[i] == m_sep) {
                m_pos = i + 1;
                // Without this case a text ending in "a," would lose its last cell, because the
                // next call would see the end of the text and return false.
                if (m_pos >= n) {   // a separator at the very end: one more empty field
                    put(QString());
                    break;
                }
                continue;
            }
            // The line end (or the end of the file) closes the record.
            if (i < n) {
                ++i;
                // Takes CR LF as a single line end; otherwise each such line would be followed by
                // a blank record.
                if (data[i - 1] == u'\r' && i < n && data[i] == u'\n')
                    ++i;
            }
            m_pos = i;
            break;
        }
        // Drops the strings left over from a longer previous record.
        fields.resize(count);
        return true;
    }

private:
    const QString& m_text;
    QChar m_sep;
    qsizetype m_pos = 0;
};

QString decodeCsv(std::string& bytes, bool utf8)
{
    // NUL bytes end texts in the drivers that read these files; they are dropped.
    std::erase(bytes, '\0');
    // The UTF-8 mark outranks the CharacterSet property. It is cut off here so that it cannot
    // become part of the first column's name.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        utf8 = true;
    }
    return utf8 ? QString::fromUtf8(bytes) : orv::text::fromWin1252(bytes);
}

AnsiString stripBrackets(std::string_view name)
{
    name = orv::chars::trimBlanks(name);
    // The length test keeps a lone "[" from being treated as a bracketed name.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    return AnsiString(name);
}

// Column names made usable: an empty one becomes F<n>, a repeated one gets "_2", "_3"... .
std::vector<QString> columnNames(const std::vector<QString>& header, std::size_t count, bool useHeader)
{
    std::vector<QString> names;
    std::set<QString> taken;
    for (std::size_t i = 0; i < count; ++i) {
        QString name = useHeader && i < header.size() ? header[i].trimmed() : QString();
        // load() writes each name between square brackets in CREATE TABLE, where a ']' inside
        // would end the name early.
        name.remove(u']');
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        QString unique = name;
        // Compared without regard to case, as SQLite does for column names, since a repeated one
        // would make CREATE TABLE fail. The header "Nome,nome,," gives Nome, nome_2, F3, F4. Each
        // candidate is tested too, so "a,a_2,a" ends in a_3.
        for (int k = 2; taken.contains(unique.toUpper()); ++k)
            unique = name + QStringLiteral("_%1").arg(k);
        taken.insert(unique.toUpper());
        names.push_back(unique);
    }
    return names;
}

// Folds through QString, so accented letters change as well, which SQLite's own upper() and
// lower() do not do by default. NULL stays NULL.
void caseFunction(sqlite3_context* context, int argc, sqlite3_value** argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is asked for before its length: sqlite3_value_text() may convert the value, and the
    // byte count must be that of the converted UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QString s = QString::fromUtf8(text, bytes);
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `out` is destroyed on
    // return.
    sqlite3_result_text(context, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void ucase(sqlite3_context* c, int argc, sqlite3_value** argv) { caseFunction(c, argc, argv, true); }
void lcase(sqlite3_context* c, int argc, sqlite3_value** argv) { caseFunction(c, argc, argv, false); }

class CsvSource final : public QtSqlSource {
public:
    explicit CsvSource(const ExtRubCsvBook& book)
        : QtSqlSource(QStringLiteral("QSQLITE"),
                      "Il driver SQLite di Qt non è installato: impossibile leggere le rubriche CSV.")
    {
        QSqlDatabase db = database();
        // An in-memory database exists only as long as its connection, so the tables disappear
        // with Close().
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw EOrvanto(errorText(db.lastError()));
        // Must follow open(), since the driver has no SQLite handle to register on before that.
        registerFunctions(db);
        const auto folder = orv::winpath::toLocalPath(book.Folder);
        if (!folder)
            throw EOrvanto("Cartella \"" + book.Folder + "\" non raggiungibile da questo sistema.");
        const CsvFormat format = csvFormat(book.ExProps);
        std::set<AnsiString> loaded;
        for (const AnsiString& table : book.Tables) {
            const AnsiString name = stripBrackets(table);
            // Skips empty names and repeats, because creating the same table twice would fail.
            // Names are compared as written, without brackets or case: "[Contatti.csv]" and
            // "contatti.csv" are one table, while "contatti#csv" is a second table read from the
            // same file.
            if (name.empty() || !loaded.insert(orv::chars::upper1252(name)).second)
                continue;
            load(db, *folder, name, format);
        }
    }

private:
    static void registerFunctions(QSqlDatabase& db)
    {
        const QVariant handle = db.driver()->handle();
        // The handle is a QVariant whose content may be cast only when its type name is exactly
        // "sqlite3*". Otherwise nothing is registered and the book still loads, but statements
        // using UCASE or LCASE would fail.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
        if (!h)
            return;
        sqlite3_create_function(h, "UCASE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ucase, nullptr, nullptr);
        sqlite3_create_function(h, "LCASE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, lcase, nullptr, nullptr);
    }

    // Creates one table from one file: the first record fixes the columns, then all rows go in
    // within a single transaction. An exception leaves the constructor, and the connection is
    // dropped with whatever was loaded.
    static void load(QSqlDatabase& db, const fs::path& folder, const AnsiString& name, const CsvFormat& format)
    {
        AnsiString fileName = name;
        // Only the last '#' is replaced: "a#b#csv" is looked up as "a#b.csv". The table itself
        // keeps the name with its '#'.
        if (const std::size_t hash = fileName.rfind('#'); hash != AnsiString::npos)
            fileName[hash] = '.';
        // Checked after the replacement, because that can itself produce a refused name: "#"
        // becomes "." and ".#" becomes "..". A table has to name an entry directly in the book's
        // folder.
        if (fileName.find('/') != AnsiString::npos || fileName.find('\\') != AnsiString::npos ||
            fileName == "." || fileName == "..")
            throw EOrvanto("Nome di tabella \"" + name + "\" non valido per un file CSV.");
        const fs::path file = orv::winpath::childNoCase(folder, fileName);
        std::string bytes;
        switch (orv::fileio::readWholeFile(file, maxExtRubCsvBytes, bytes)) {
        case orv::fileio::ReadStatus::Read: break;
        case orv::fileio::ReadStatus::TooLarge:
            // Shifting by 20 bits turns bytes into MB: 268435456 is shown as 256.
            throw EOrvanto("Il file \"" + fileName + "\" supera i " + std::to_string(maxExtRubCsvBytes >> 20) +
                           " MB: impossibile leggerlo.");
        case orv::fileio::ReadStatus::NotRegular:
            throw EOrvanto("\"" + fileName + "\" non è un file.");
        default:
            throw EOrvanto("Impossibile leggere il file \"" + fileName + "\".");
        }
        const QString text = decodeCsv(bytes, format.utf8);
        bytes = {};
        CsvSplitter splitter(text, QChar::fromLatin1(format.separator));

        std::vector<QString> first;
        const bool any = splitter.next(first);
        std::vector<QString> header = format.header ? first : std::vector<QString>{};
        if (!any)
            header.clear();
        // A table needs at least one column, so an empty file yields the single column F1 and no
        // rows. Otherwise the first record sets the width for the whole file, whether it holds
        // names or data.
        const std::size_t count = std::max<std::size_t>(1, format.header || !any ? header.size() : first.size());
        if (count > static_cast<std::size_t>(maxExtRubColumns))
            throw EOrvanto("Il file \"" + fileName + "\" ha troppe colonne.");
        const std::vector<QString> names = columnNames(header, count, format.header);

        // Built with the same function that callers use for their statements, so both sides refer
        // to the table by the same name.
        const QString ref = orv::text::fromWin1252(CsvTableRef(name));
        QString create = QStringLiteral("CREATE TABLE ") + ref + u'(';
        QString insert = QStringLiteral("INSERT INTO ") + ref + QStringLiteral(" VALUES (");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) {
                create += u',';
                insert += u',';
            }
            create += u'[' + names[i] + QStringLiteral("] TEXT");
            insert += u'?';
        }
        create += u')';
        insert += u')';
        QSqlQuery query(db);
        if (!query.exec(create))
            throw EOrvanto(errorText(query.lastError()));
        // One transaction around all inserts; without it SQLite would commit every row separately,
        // which is far slower on large files.
        if (!db.transaction())
            throw EOrvanto(errorText(db.lastError()));
        if (!query.prepare(insert))
            throw EOrvanto(errorText(query.lastError()));
        int rows = 0;
        auto put = [&](std::vector<QString>& fields) {
            // Fields left empty look the same here as a blank line when there is only one of them,
            // so an empty cell in a one-column file is skipped too. Skipped lines do not count
            // towards the row limit.
            if (fields.size() == 1 && fields[0].isEmpty())
                return;   // a blank line
            if (++rows > maxExtRubRows)
                throw EOrvanto("Il file \"" + fileName + "\" ha più di " + std::to_string(maxExtRubRows) + " righe.");
            // Ragged rows: missing cells are empty, extra ones dropped.
            fields.resize(names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                query.bindValue(static_cast<int>(i), fields[i]);
            if (!query.exec())
                throw EOrvanto(errorText(query.lastError()));
        };
        // Without a header the first record was already taken from the splitter to learn the
        // width, so it must be stored here or the first row would be lost.
        if (any && !format.header)
            put(first);
        for (std::vector<QString> fields; splitter.next(fields);)
            put(fields);
        if (!db.commit())
            throw EOrvanto(errorText(db.lastError()));
    }
};

class OdbcSource final : public QtSqlSource {
public:
    explicit OdbcSource(const AnsiString& connection)
        : QtSqlSource(QStringLiteral("QODBC"),
                      "Il driver ODBC di Qt non è installato: impossibile collegare la rubrica.")
    {
        QSqlDatabase db = database();
        db.setDatabaseName(odbcConnectionString(connection));
        // Both %1 marks receive the same number, so 15 sets each time-out to 15 seconds.
        // Connection options take effect when the connection opens and must be set before open().
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                                 .arg(odbcLoginSeconds.load()));
        if (!db.open())
            throw EOrvanto(errorText(db.lastError()));
    }
};

// Adapts a connector to the common interface. Callers work through XBase(), whose pointer belongs
// to this source: it is valid until Close() or destruction, and after Close() XBase() returns
// null.
class XBaseSource final : public ExtRubDataSource {
public:
    explicit XBaseSource(std::unique_ptr<ExtRubXBaseConn> conn) : m_conn(std::move(conn)) {}

    std::unique_ptr<ExtRubRows> Select(const AnsiString&, const std::vector<AnsiString>&) override
    {
        throw EOrvanto("Le rubriche sugli archivi Lumaq non si interrogano in SQL.");
    }
    ExtRubXBaseConn* XBase() noexcept override { return m_conn.get(); }
    void Close() noexcept override { m_conn.reset(); }

private:
    std::unique_ptr<ExtRubXBaseConn> m_conn;
};

} // namespace

std::unique_ptr<ExtRubDataSource> OpenOdbcExtRub(const AnsiString& connection)
{
    return std::make_unique<OdbcSource>(connection);
}

void SetOdbcLoginTimeout(std::chrono::seconds timeout) noexcept
{
    // Zero and negative values become 1 second, because ODBC takes a login time-out of 0 as
    // waiting without limit.
    odbcLoginSeconds = std::max<long long>(1, timeout.count());
}

std::unique_ptr<ExtRubDataSource> OpenCsvExtRub(const ExtRubCsvBook& book)
{
    return std::make_unique<CsvSource>(book);
}

AnsiString CsvTableRef(std::string_view nomeTabella)
{
    const std::string_view name = orv::chars::trimBlanks(nomeTabella);
    // Only the opening bracket is looked at. "contatti.csv" becomes "[contatti.csv]", and a name
    // already starting with '[' is returned with just its outer blanks removed.
    if (name.starts_with('['))
        return AnsiString(name);
    return "[" + AnsiString(name) + "]";
}

void SetExtRubXBaseFactory(ExtRubXBaseFactory factory) noexcept
{
    // Replaces any earlier factory; null takes the connector away again. Sources already open keep
    // the connector they have.
    xbaseFactory = factory;
}

std::unique_ptr<ExtRubDataSource> OpenXBaseExtRub(const ExtRubXBaseBook& book)
{
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // registers a different factory in between.
    const ExtRubXBaseFactory factory = xbaseFactory.load();
    if (!factory)
        throw EOrvanto(ExtRubXBaseNonDisponibile);
    return std::make_unique<XBaseSource>(factory(book));
}
