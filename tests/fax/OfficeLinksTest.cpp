// A document attached to a fax comes from outside: converting it must reach nothing it links to.
#include "OfficePrint.h"

#include "FileHelpers.h"
#include "MissingTool.h"
#include "PdfTools.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A loopback port that counts the connections made to it and closes each at once.
class CountingListener {
public:
    // Binds to port 0, so the kernel picks a free port and getsockname tells which. If a step
    // fails, the constructor returns early with port() still 0 and no thread started, so a user
    // has to check the port first.
    CountingListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            return;
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The 100 ms timeout bounds each wait, so the loop returns to m_stop even when
                // nobody connects. Without it the destructor's join could wait forever.
                if (::poll(&p, 1, 100) > 0) {
                    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        ++m_connections;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~CountingListener()
    {
        // The flag comes first, then the join, then the close. Closing the socket while the thread
        // still polls it would leave the thread using a descriptor number that may already belong
        // to something else.
        m_stop = true;
        // After a failed setup no thread was started, and joining it would throw.
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The thread holds this object's address and the destructor closes the descriptor, so a copy
    // would close it twice.
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] int connections() const { return m_connections; }

private:
    int m_fd = -1;
    int m_port = 0;
    // Both atomics are shared between the polling thread and the test's thread without a lock.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// A flat OpenDocument text: one line of text and a picture linked from each of `links`.
std::string linkingDocument(const std::vector<std::string>& links)
{
    // Links go into the XML attribute as they are, so a caller must pass none with a quote, an
    // ampersand or an angle bracket. Frames are named img1, img2 and so on.
    std::string frames;
    int n = 0;
    for (const std::string& link : links)
        frames += "<text:p><draw:frame draw:name=\"img" + std::to_string(++n) +
                  "\" text:anchor-type=\"as-char\" svg:width=\"3cm\" svg:height=\"3cm\">"
                  "<draw:image xlink:href=\"" + link +
                  "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           "<office:body><office:text>\n<text:p>Preventivo numero 42</text:p>\n" +
           frames + "</office:text></office:body></office:document>\n";
}

// The real LibreOffice with the profile the conversion makes: the text converts, the pictures
// linked from a web address and from a local file are neither fetched nor embedded.
TEST(OfficeLinks, LinkedPicturesAreNeitherFetchedNorEmbedded)
{
    if (!orv::test::onPath("soffice"))
        ORV_SKIP_WITHOUT_TOOL("LibreOffice (soffice)");
    if (!orv::test::onPath("pdftotext"))
        ORV_SKIP_WITHOUT_TOOL("pdftotext (poppler-utils)");
    orv::test::TempHome home;
    CountingListener listener;
    // Without a listening port, the count of zero connections checked below would prove nothing.
    ASSERT_NE(listener.port(), 0);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const fs::path local = home.root() / "privato.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(local.string()), "PNG"));
    const fs::path doc = home.root() / "preventivo.fodt";
    SaveStringToFile(linkingDocument({"http://127.0.0.1:" + std::to_string(listener.port()) + "/logo.png",
                                      "file://" + local.string()}),
                     doc);

    // officeTimeout() gives access to a shared setting, so the old value is copied and put back.
    // The conversion is checked with EXPECT, not ASSERT, because a fatal failure would leave the
    // test before the restore.
    const auto saved = orv::fax::officeTimeout();
    orv::fax::officeTimeout() = std::chrono::seconds(300);
    const fs::path pdf = home.root() / "preventivo.pdf";
    EXPECT_NO_THROW(orv::fax::ConvertOfficeToPdf(doc, pdf));
    orv::fax::officeTimeout() = saved;

    EXPECT_EQ(listener.connections(), 0);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string bytes = LoadStringFromFile(pdf);
    // Finding the text shows that the document itself was converted, so the missing pictures are
    // not just the result of an empty PDF.
    EXPECT_NE(orv::test::pdfText(bytes).find("Preventivo numero 42"), std::string::npos);
    // A picture in a PDF is a stream object whose dictionary names the subtype /Image. Such
    // dictionaries are not compressed, so a search of the raw bytes finds them.
    EXPECT_EQ(bytes.find("/Image"), std::string::npos) << "a linked picture was embedded";
}

} // namespace
