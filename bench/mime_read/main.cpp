// Reads a generated corpus of about 50 MB of mail (plain and quoted-printable texts, alternatives,
// nested mixed > related > alternative messages with base64 images and attachments) with our reader
// and with GMime 3, which does the same work: parsing every message and decoding every part. Both
// count the decoded bytes, line ends included (they differ by a line end here and there: where a
// part ends, each reader keeps or drops the one before the boundary by its own rules). It does so twice in one run: with the private temporary folder in
// memory (a desktop session's XDG_RUNTIME_DIR is a tmpfs) and on disk, where inline images once cost
// a file each while reading. Our reader should be at least as fast in both.
//
// Then it reads one 8 MB message full of lines that start with "--" twice: inside a single multipart
// and 90 multiparts deep. Telling boundary lines from text should cost the same whatever the
// nesting: the deep reading may take at most 1.5 times the processor time of the shallow one.
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MimeCoders.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t corpusTarget = 50u * 1024 * 1024;
constexpr int passes = 3;

// A fixed generator, so that every run reads the same corpus.
class Random {
public:
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<std::uint32_t>(m_state);
    }
    std::size_t below(std::size_t n) { return next() % n; }

private:
    std::uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

const char* const words[] = {"pratica", "udienza", "fattura", "cliente", "termine", "ricorso", "allegato",
                             "scadenza", "perché", "società", "contratto", "verbale", "caffè", "domani"};

std::string prose(Random& r, std::size_t bytes)
{
    std::string out;
    std::string line;
    while (out.size() < bytes) {
        line += words[r.below(std::size(words))];
        line += ' ';
        if (line.size() > 60 + r.below(10)) {
            out += line + "\r\n";
            line.clear();
        }
    }
    return out;
}

std::string binary(Random& r, std::size_t bytes)
{
    std::string out(bytes, '\0');
    for (char& c : out)
        c = static_cast<char>(r.next() >> 24);
    return out;
}

std::string base64(const std::string& data)
{
    std::string out;
    orv::mime::AppendBase64Lines(out, data);
    return out;
}

std::string header(Random& r, int n, const std::string& contentType)
{
    return "From: \"Studio Rossi\" <studio" + std::to_string(n % 97) + "@example.it>\r\n"
           "To: cliente" + std::to_string(r.below(1000)) + "@example.it\r\n"
           "Subject: =?ISO-8859-1?Q?Pratica_n=2E_" + std::to_string(n) + "_-_scadenza_luned=EC?=\r\n"
           "Date: Mon, 7 Oct 2024 10:2" + std::to_string(n % 10) + ":00 +0200\r\n"
           "Message-ID: <" + std::to_string(n) + ".bench@example.it>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: " + contentType + "\r\n";
}

std::string alternative(Random& r, const std::string& boundary)
{
    const std::string text = prose(r, 1500 + r.below(6000));
    return "--" + boundary + "\r\nContent-Type: text/plain; charset=\"windows-1252\"\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + orv::mime::EncodeQuotedPrintable(text) +
           "\r\n--" + boundary + "\r\nContent-Type: text/html; charset=\"windows-1252\"\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n<html><body><p>" + text + "</p></body></html>\r\n"
           "--" + boundary + "--\r\n";
}

std::string message(Random& r, int n)
{
    switch (n % 10) {
    case 0: case 1: case 2: // plain text, 7bit or quoted-printable
        if (n % 2)
            return header(r, n, "text/plain; charset=\"windows-1252\"") +
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                   orv::mime::EncodeQuotedPrintable(prose(r, 2000 + r.below(20000)));
        return header(r, n, "text/plain; charset=us-ascii") + "\r\n" + prose(r, 2000 + r.below(20000));
    case 3: case 4: case 5: // plain and HTML alternatives
        return header(r, n, "multipart/alternative; boundary=\"ALT" + std::to_string(n) + "\"") +
               "\r\nThis is a multi-part message in MIME format\r\n\r\n" + alternative(r, "ALT" + std::to_string(n));
    case 6: case 7: case 8: { // mixed > related > alternative with an image and a document
        const std::string b = std::to_string(n);
        return header(r, n, "multipart/mixed; boundary=\"MIX" + b + "\"") +
               "\r\nThis is a multi-part message in MIME format\r\n\r\n--MIX" + b +
               "\r\nContent-Type: multipart/related; type=\"multipart/alternative\"; boundary=\"REL" + b +
               "\"\r\n\r\n--REL" + b + "\r\nContent-Type: multipart/alternative; boundary=\"ALT" + b + "\"\r\n\r\n" +
               alternative(r, "ALT" + b) + "\r\n--REL" + b +
               "\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <logo" + b +
               "@example.it>\r\n\r\n" + base64(binary(r, 2000 + r.below(4000))) + "\r\n--REL" + b + "--\r\n\r\n--MIX" +
               b + "\r\nContent-Type: application/pdf;\r\n\tname=\"atto" + b +
               ".pdf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\tfilename=\"atto" +
               b + ".pdf\"\r\n\r\n" + base64(binary(r, 10000 + r.below(60000))) + "\r\n--MIX" + b + "--\r\n";
    }
    default: { // several large attachments
        const std::string b = "MANY" + std::to_string(n);
        std::string out = header(r, n, "multipart/mixed; boundary=\"" + b + "\"") + "\r\n--" + b +
                          "\r\nContent-Type: text/plain\r\n\r\n" + prose(r, 800) + "\r\n";
        for (int i = 0; i < 3; ++i)
            out += "--" + b + "\r\nContent-Type: application/octet-stream; name=\"dati" + std::to_string(i) +
                   ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(binary(r, 20000 + r.below(150000)));
        return out + "--" + b + "--\r\n";
    }
    }
}

std::vector<std::string> makeCorpus(std::size_t& total)
{
    Random r;
    std::vector<std::string> corpus;
    total = 0;
    for (int n = 0; total < corpusTarget; ++n) {
        corpus.push_back(message(r, n));
        total += corpus.back().size();
    }
    return corpus;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The decoded bytes of a list of lines that were cut at their line ends: the lines and the line
// ends between them.
std::size_t joinedSize(const std::vector<AnsiString>& lines)
{
    std::size_t size = 0;
    for (const AnsiString& line : lines)
        size += line.size() + 2;
    return size > 0 ? size - 2 : 0;
}

// What every part of a message holds, so that neither reader can skip decoding.
std::size_t ours(const std::vector<std::string>& corpus)
{
    std::size_t decoded = 0;
    for (const std::string& text : corpus) {
        TIdMessage msg;
        if (!IdMessageFromText(msg, text)) {
            std::fprintf(stderr, "mime_read_bench: a message of the corpus did not load\n");
            std::exit(1);
        }
        decoded += msg.SubjectUtf8.size();   // GMime gives the subject in UTF-8 too
        for (std::size_t i = 0; i < msg.Parts.Count(); ++i) {
            if (msg.Parts[i].PartKind() == TIdMessagePart::Kind::Text)
                decoded += joinedSize(static_cast<const TIdText&>(msg.Parts[i]).Lines);
            else
                decoded += static_cast<const TIdAttachment&>(msg.Parts[i]).DataStream.Size();
        }
        // A body without parts ends with its last line end, as GMime counts it.
        if (!msg.Body.empty())
            decoded += joinedSize(msg.Body) + 2;
    }
    return decoded;
}

void decodePart(GMimeObject*, GMimeObject* part, gpointer data)
{
    if (!GMIME_IS_PART(part))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return;
    GMimeStream* sink = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, sink);
    *static_cast<std::size_t*>(data) += static_cast<std::size_t>(g_mime_stream_length(sink));
    g_object_unref(sink);
}

std::size_t gmime(const std::vector<std::string>& corpus, bool decode)
{
    std::size_t decoded = 0;
    for (const std::string& text : corpus) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
        if (!msg) {
            std::fprintf(stderr, "mime_read_bench: GMime could not read a message of the corpus\n");
            std::exit(1);
        }
        if (decode) {
            if (const char* subject = g_mime_message_get_subject(msg))
                decoded += std::char_traits<char>::length(subject);
            g_mime_message_foreach(msg, decodePart, &decoded);
        }
        g_object_unref(msg);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    return decoded;
}

template <typename F>
double best(F&& run)
{
    double fastest = 1e30;
    for (int i = 0; i < passes; ++i) {
        const auto start = Clock::now();
        run();
        fastest = std::min(fastest, seconds(start));
    }
    return fastest;
}

// One message of about 8 MB whose text part has many lines starting with "--" (signatures, rules,
// quoted separators), inside `depth` nested multiparts.
std::string dashedMessage(int depth)
{
    Random r;
    std::string out = "From: a@example.it\r\nSubject: Trattini\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"L0\"\r\n\r\n";
    for (int level = 1; level < depth; ++level)
        out += "--L" + std::to_string(level - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"L" +
               std::to_string(level) + "\"\r\n\r\n";
    out += "--L" + std::to_string(depth - 1) + "\r\nContent-Type: text/plain\r\n\r\n";
    while (out.size() < 8u * 1024 * 1024) {
        out += "-- " + std::string(words[r.below(std::size(words))]) + "\r\n";
        out += "--------------------------------\r\n";
        out += prose(r, 60);
    }
    for (int level = depth - 1; level >= 0; --level)
        out += "--L" + std::to_string(level) + "--\r\n";
    return out;
}

void readDashed(const std::string& text)
{
    TIdMessage msg;
    if (!IdMessageFromText(msg, text) || msg.Parts.Count() != 1) {
        std::fprintf(stderr, "mime_read_bench: the dashed message did not load as one text part\n");
        std::exit(1);
    }
}

// Processor time of this thread, in seconds: on a busy machine it leaves out the time the reader
// waits for a processor, which is no cost of its own.
double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best processor times of reading the two messages, taken in turns so that neither gets a
// warmer allocator than the other.
void readInTurns(const std::string& first, const std::string& second, double& tFirst, double& tSecond)
{
    tFirst = tSecond = 1e30;
    for (int i = 0; i < 4 * passes; ++i) {
        double start = cpuSeconds();
        readDashed(first);
        tFirst = std::min(tFirst, cpuSeconds() - start);
        start = cpuSeconds();
        readDashed(second);
        tSecond = std::min(tSecond, cpuSeconds() - start);
    }
}

// A new folder under `base` for the private temporary folder; empty when none can be made.
std::filesystem::path runtimeFolderIn(const std::string& base)
{
    std::string name = base + "/orv-bench-XXXXXX";
    if (!::mkdtemp(name.data()))
        return {};
    return name;
}

struct Figures {
    double ours = 0;
    double gmime = 0;
};

// Both readers on the corpus with the private temporary folder in `folder`.
Figures compare(const char* label, const std::filesystem::path& folder, const std::vector<std::string>& corpus,
                double mb)
{
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::size_t oursBytes = 0, gmimeBytes = 0;
    Figures f;
    f.ours = best([&] { oursBytes = ours(corpus); });
    f.gmime = best([&] { gmimeBytes = gmime(corpus, true); });
    std::printf("%s: temporary files in %s\n", label, folder.c_str());
    std::printf("  ours  (parse + decode): %8.1f MB/s  (%zu bytes decoded)\n", mb / f.ours, oursBytes);
    std::printf("  GMime (parse + decode): %8.1f MB/s  (%zu bytes decoded)\n", mb / f.gmime, gmimeBytes);
    std::printf("  ratio ours / GMime (parse + decode): %.2f\n", f.gmime / f.ours);
    return f;
}

} // namespace

int main()
{
    // The disk folder: ORV_BENCH_DISK_DIR, else /var/tmp, which lives on disk where /tmp may not.
    const char* diskBase = std::getenv("ORV_BENCH_DISK_DIR");
    const std::filesystem::path memory = runtimeFolderIn("/dev/shm");
    const std::filesystem::path disk = runtimeFolderIn(diskBase ? diskBase : "/var/tmp");
    if (memory.empty() || disk.empty()) {
        std::fprintf(stderr, "mime_read_bench: cannot make the temporary folders in /dev/shm and %s\n",
                     diskBase ? diskBase : "/var/tmp");
        return 1;
    }
    g_mime_init();
    std::size_t total = 0;
    const std::vector<std::string> corpus = makeCorpus(total);
    const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
    std::printf("corpus: %zu messages, %.1f MB\n", corpus.size(), mb);

    const Figures inMemory = compare("memory", memory, corpus, mb);
    const Figures onDisk = compare("disk", disk, corpus, mb);
    const double tGmimeParse = best([&] { (void)gmime(corpus, false); });
    std::printf("GMime (parse only):     %8.1f MB/s\n", mb / tGmimeParse);

    const std::string shallow = dashedMessage(1);
    const std::string deep = dashedMessage(90);
    double tShallow = 0, tDeep = 0;
    readInTurns(shallow, deep, tShallow, tDeep);
    std::printf("dashed lines, one boundary:    %8.1f MB/s\n", static_cast<double>(shallow.size()) / 1048576.0 / tShallow);
    std::printf("dashed lines, 90 boundaries:   %8.1f MB/s\n", static_cast<double>(deep.size()) / 1048576.0 / tDeep);
    std::printf("ratio deep / one boundary (processor time): %.2f\n", tDeep / tShallow);
    g_mime_shutdown();
    std::filesystem::remove_all(memory);
    std::filesystem::remove_all(disk);

    bool met = true;
    if (inMemory.ours > inMemory.gmime) {
        std::printf("target missed: ours slower than GMime with the temporary folder in memory\n");
        met = false;
    }
    if (onDisk.ours > onDisk.gmime) {
        std::printf("target missed: ours slower than GMime with the temporary folder on disk\n");
        met = false;
    }
    if (tDeep > 1.5 * tShallow) {
        std::printf("target missed: deep nesting costs more than 1.5 times one boundary\n");
        met = false;
    }
    return met ? 0 : 2;
}
