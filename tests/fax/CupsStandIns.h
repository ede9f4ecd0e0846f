#pragma once

// The CUPS layer pointed at print services that are not there: a local socket where nothing
// listens, one whose scheduler answers every request with one IPP status, and one whose scheduler
// has a single queue with its PPD and no default queue (what Qt's print dialog lists).

#include <cups/cups.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace orv::test {

// Points this thread's CUPS requests at `server` (a socket path or host:port) while it lives.
class ScopedCupsServer {
public:
    explicit ScopedCupsServer(const std::string& server) { cupsSetServer(server.c_str()); }
    ~ScopedCupsServer() { cupsSetServer(nullptr); }
    ScopedCupsServer(const ScopedCupsServer&) = delete;
    ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;
};

// A local socket bound at `path`, owned by the test; listening or not.
class LocalSocket {
public:
    LocalSocket(const std::filesystem::path& path, bool listening) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const std::string p = path.string();
        if (m_fd < 0 || p.size() >= sizeof sa.sun_path)
            throw std::runtime_error("no socket for " + p);
        std::memcpy(sa.sun_path, p.c_str(), p.size() + 1);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0
            || (listening && ::listen(m_fd, 8) != 0))
            throw std::runtime_error("cannot bind " + p);
    }
    ~LocalSocket()
    {
        ::close(m_fd);
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// A scheduler that reads each HTTP request and answers it with the IPP status `status` and nothing
// else, on a thread of its own.
class IppStatusServer {
public:
    // One queue of a scheduler: listed, described (as a local queue on `device`), its PPD served.
    struct Queue {
        std::string name;
        std::string device;
        std::filesystem::path ppd;
    };

    IppStatusServer(const std::filesystem::path& path, std::uint16_t status)
        : m_socket(path, true), m_status(status), m_thread([this] { serve(); })
    {
    }
    // A scheduler with the one queue `queue` and no default queue.
    IppStatusServer(const std::filesystem::path& path, Queue queue)
        : m_socket(path, true), m_status(0), m_queue(std::move(queue)), m_ppd(readAll(m_queue->ppd)),
          m_thread([this] { serve(); })
    {
    }
    ~IppStatusServer()
    {
        m_stop = true;
        m_thread.join();
    }
    IppStatusServer(const IppStatusServer&) = delete;
    IppStatusServer& operator=(const IppStatusServer&) = delete;

    [[nodiscard]] std::string path() const { return m_socket.path(); }
    [[nodiscard]] int requests() const { return m_requests; }

private:
    // Waits up to 100 ms for `fd` to be readable, so that the thread sees a stop soon.
    bool readable(int fd) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 100) > 0;
    }

    void serve()
    {
        while (!m_stop) {
            if (!readable(m_socket.fd()))
                continue;
            const int client = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answer(client);
            ::close(client);
        }
    }

    // One request: the head, a "100 Continue" when the client waits for it, the body, the answer.
    void answer(int client)
    {
        std::string in;
        std::size_t headEnd = std::string::npos;
        char buffer[4096];
        auto more = [&] {
            if (m_stop || !readable(client))
                return !m_stop;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            in.append(buffer, static_cast<std::size_t>(n));
            return true;
        };
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
            if (!more())
                return;
        std::string head = in.substr(0, headEnd);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head.rfind("get ", 0) == 0) {
            // A file of the scheduler: the queue's PPD, nothing else.
            ++m_requests;
            const bool ppd = m_queue && head.rfind("get /printers/" + lower(m_queue->name) + ".ppd ", 0) == 0;
            send(client, ppd ? "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                                   + std::to_string(m_ppd.size()) + "\r\n\r\n" + m_ppd
                             : std::string("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"));
            return;
        }
        std::size_t length = 0;
        if (const auto at = head.find("content-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 15));
        if (head.find("expect: 100-continue") != std::string::npos)
            send(client, "HTTP/1.1 100 Continue\r\n\r\n");
        const std::size_t bodyStart = headEnd + 4;
        while (in.size() - bodyStart < std::max<std::size_t>(length, 8))
            if (!more())
                return;
        ++m_requests;
        const auto operation = static_cast<std::uint16_t>(static_cast<unsigned char>(in[bodyStart + 2]) << 8
                                                          | static_cast<unsigned char>(in[bodyStart + 3]));
        // The queue's scheduler names no default queue (CUPS-Get-Default: not found) and describes
        // its queue to every other request.
        constexpr std::uint16_t getDefault = 0x4001;
        constexpr std::uint16_t notFound = 0x0406;
        const std::uint16_t status = m_queue && operation == getDefault ? notFound : m_status;
        // Version, status, the request's ID, then the operation attributes every answer carries.
        std::string ipp{'\x02', '\x00', static_cast<char>(status >> 8), static_cast<char>(status & 0xff)};
        ipp += in.substr(bodyStart + 4, 4);
        ipp += '\x01';
        addAttribute(ipp, '\x47', "attributes-charset", "utf-8");
        addAttribute(ipp, '\x48', "attributes-natural-language", "en");
        if (m_queue && operation != getDefault) {
            ipp += '\x04';
            addAttribute(ipp, '\x42', "printer-name", m_queue->name);
            addAttribute(ipp, '\x45', "printer-uri-supported",
                         "ipp://localhost:" + std::to_string(ippPort()) + "/printers/" + m_queue->name);
            addAttribute(ipp, '\x45', "device-uri", m_queue->device);
            addAttribute(ipp, '\x41', "printer-make-and-model", m_queue->name);
            addAttribute(ipp, '\x23', "printer-type", bigEndian(0x0004));
            addAttribute(ipp, '\x23', "printer-state", bigEndian(3));
            addAttribute(ipp, '\x22', "printer-is-accepting-jobs", std::string(1, '\x01'));
        }
        ipp += '\x03';
        send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: "
                         + std::to_string(ipp.size()) + "\r\n\r\n" + ipp);
    }

    static void addAttribute(std::string& ipp, char tag, const std::string& name, const std::string& value)
    {
        ipp += tag;
        ipp += static_cast<char>(name.size() >> 8);
        ipp += static_cast<char>(name.size() & 0xff);
        ipp += name;
        ipp += static_cast<char>(value.size() >> 8);
        ipp += static_cast<char>(value.size() & 0xff);
        ipp += value;
    }

    static std::string bigEndian(std::uint32_t value)
    {
        return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xff),
                static_cast<char>(value >> 8 & 0xff), static_cast<char>(value & 0xff)};
    }

    static std::string lower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    static std::string readAll(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + file.string());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void send(int client, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    LocalSocket m_socket;
    std::uint16_t m_status;
    std::optional<Queue> m_queue;
    std::string m_ppd;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

} // namespace orv::test
