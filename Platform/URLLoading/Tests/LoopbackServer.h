/*
 * Runs helper server processes for the web tests and lets a test drive its own connections. A
 * Server gathers its command line, fetching certificate files from TestCertificates for HTTPS,
 * then spawns the process and reads the port it prints. Whatever fails on the way ends up in
 * GetError, so callers check IsRunning before they use Url. ServiceUntil then runs the callbacks
 * on the calling thread, and PatternByte recomputes the bytes a download should hold. The server
 * process lives no longer than its Server object.
 */
#pragma once

// Test support for web requests: loopback HTTP and HTTPS servers (the Python
// server loopback_server.py beside this file, on a free port) and a test
// certificate authority that openssl makes once per process. Header only, so
// the web tests of every folder and the benchmarks can share it.

#include "Platform/URLLoading/URLConnection.h"
#include "cmake/ScratchFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace LoopbackTest
{
// Runs a program (found on the PATH) with its output discarded; its exit code,
// or -1 when it could not be run.
inline int RunQuietly(std::vector<std::string> arguments)
{
    // The pointers lead into arguments, this call's own copy, so they stay valid through the
    // spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and counts as -1, so callers need only compare
    // with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds paths, not contents. The paths are filled in before openssl runs, so error must be checked
// before any file is used.
struct Certificates
{
    ScratchFolder scratch { "test-ca" };
    std::string folder;
    // The test authority, to be trusted with SetExtraCertificateAuthorities.
    std::string authorityFile;
    // Signed by the test authority for 127.0.0.1 and localhost.
    std::string serverCertificate;
    std::string serverKey;
    // Self-signed for 127.0.0.1 and localhost: trusted by nobody.
    std::string strangerCertificate;
    std::string strangerKey;
    // Signed by the test authority, but for another host name only.
    std::string otherHostCertificate;
    std::string otherHostKey;
    // Empty when everything was made.
    std::string error;
};

inline const Certificates& TestCertificates()
{
    // A failure is kept as well: later HTTPS servers in this process report the same error without
    // running openssl again.
    static Certificates made = [] {
        Certificates c;
        c.folder = c.scratch.Path();
        const std::string f = c.folder + "/";
        c.authorityFile = f + "authority.pem";
        c.serverCertificate = f + "server.pem";
        c.serverKey = f + "server.key";
        c.strangerCertificate = f + "stranger.pem";
        c.strangerKey = f + "stranger.key";
        c.otherHostCertificate = f + "other-host.pem";
        c.otherHostKey = f + "other-host.key";
        // openssl x509 -req does not copy extensions from a request by default, so the host names
        // come from this file. The temporary stream closes at the end of the statement, before
        // openssl reads the text.
        std::ofstream(f + "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                           "basicConstraints=CA:FALSE\n"
                                           "extendedKeyUsage=serverAuth\n";
        std::ofstream(f + "other-host.ext") << "subjectAltName=DNS:other-host.invalid\n"
                                               "basicConstraints=CA:FALSE\n"
                                               "extendedKeyUsage=serverAuth\n";
        const std::vector<std::string> newKey = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
        // Inserts the key options after the first two words: openssl req -x509 becomes openssl req
        // -newkey ec ... -nodes -x509, followed by the tail. With -nodes the key is not encrypted,
        // so no passphrase is asked for.
        auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
            head.insert(head.begin() + 2, newKey.begin(), newKey.end());
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        // The order matters: the authority must exist before the x509 steps sign with it, and each
        // request before it is signed.
        const std::vector<std::vector<std::string>> steps = {
            with({ "openssl", "req", "-x509" }, { "-keyout", f + "authority.key", "-out", c.authorityFile, "-days", "2",
                                                  "-subj", "/CN=Quarn Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                                                  "-addext", "keyUsage=critical,keyCertSign,cRLSign" }),
            with({ "openssl", "req" }, { "-keyout", c.serverKey, "-out", f + "server.csr", "-subj", "/CN=127.0.0.1" }),
            { "openssl", "x509", "-req", "-in", f + "server.csr", "-CA", c.authorityFile, "-CAkey", f + "authority.key",
              "-CAcreateserial", "-out", c.serverCertificate, "-days", "2", "-extfile", f + "server.ext" },
            with({ "openssl", "req", "-x509" }, { "-keyout", c.strangerKey, "-out", c.strangerCertificate, "-days", "2",
                                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost" }),
            with({ "openssl", "req" }, { "-keyout", c.otherHostKey, "-out", f + "other-host.csr", "-subj", "/CN=other-host.invalid" }),
            { "openssl", "x509", "-req", "-in", f + "other-host.csr", "-CA", c.authorityFile, "-CAkey", f + "authority.key",
              "-CAcreateserial", "-out", c.otherHostCertificate, "-days", "2", "-extfile", f + "other-host.ext" },
        };
        for (const auto& step : steps)
            if (RunQuietly(step) != 0)
            {
                c.error = "openssl failed: " + step[1] + " " + step.back();
                break;
            }
        return c;
    }();
    return made;
}

// Owns one child process and two pipe ends, hence no copying: a second owner would close and wait
// for the same ones.
class Server
{
public:
    enum Kind
    {
        kHTTP,
        kHTTPS,          // certified by the test authority
        kUntrustedHTTPS, // a self-signed certificate
        kOtherHostHTTPS, // certified by the test authority for another host name
    };

    // filesFolder: what /file/NAME serves.
    explicit Server(Kind kind = kHTTP, const std::string& filesFolder = std::string())
    {
        std::vector<std::string> arguments = { QUARN_PYTHON, QUARN_SOURCE_DIR "/Platform/URLLoading/Tests/loopback_server.py" };
        if (kind != kHTTP)
        {
            const Certificates& certificates = TestCertificates();
            if (!certificates.error.empty())
            {
                // m_Pid stays 0 and both descriptors -1, which tells the destructor that there is
                // nothing to end.
                m_Error = certificates.error;
                return;
            }
            const std::string& certificate = kind == kHTTPS ? certificates.serverCertificate
                                           : kind == kOtherHostHTTPS ? certificates.otherHostCertificate : certificates.strangerCertificate;
            const std::string& key = kind == kHTTPS ? certificates.serverKey : kind == kOtherHostHTTPS ? certificates.otherHostKey : certificates.strangerKey;
            arguments.insert(arguments.end(), { "--cert", certificate, "--key", key });
            m_Scheme = "https";
        }
        if (!filesFolder.empty())
            arguments.insert(arguments.end(), { "--files", filesFolder });
        Start(arguments);
    }

    ~Server()
    {
        if (m_Input >= 0)
            close(m_Input);
        if (m_Output >= 0)
            close(m_Output);
        if (m_Pid <= 0)
            return;
        // Its input closing ends it; a server that hangs is stopped.
        for (int i = 0; i < 500; ++i)
        {
            // With WNOHANG, waitpid gives 0 while the process runs and its pid once it has ended
            // and been reaped. 500 rounds of 10 ms allow about 5 s.
            if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    const std::string& GetError() const { return m_Error; }
    int GetPort() const { return m_Port; }
    // host: "127.0.0.1" or "localhost" (another host, for the same server).
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return m_Scheme + "://" + host + ":" + std::to_string(m_Port) + path;
    }

private:
    void Start(std::vector<std::string>& arguments)
    {
        int input[2];
        int output[2];
        // O_CLOEXEC keeps the original descriptors out of spawned programs; the dup2 copies lose
        // the flag. A child that inherited the write end of input would keep the server from
        // seeing its input close.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        {
            m_Error = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies. With output[1] still open here, the read below would not
        // see end of file when the server dies.
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = output[0];
        if (spawned != 0)
        {
            m_Pid = 0;
            m_Error = "python3 could not be started";
            return;
        }
        // The first line is the port.
        std::string line;
        pollfd wait { m_Output, POLLIN, 0 };
        // The line may come in pieces, and each wait may last 60 s. If the server exits early,
        // read returns 0 and the loop ends.
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 60000) > 0)
        {
            char buffer[64];
            const ssize_t n = read(m_Output, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
        // atoi gives 0 for an empty line, so a timeout or an early exit shows as a missing port.
        m_Port = std::atoi(line.c_str());
        if (m_Port <= 0)
            m_Error = "the loopback server did not start";
    }

    pid_t m_Pid = 0;
    // Nothing is written to this end; closing it is the signal to stop.
    int m_Input = -1;
    int m_Output = -1;
    int m_Port = 0;
    std::string m_Scheme = "http";
    std::string m_Error;
};

// Services the connections until done() or the timeout; whether done() came.
inline bool ServiceUntil(const std::function<bool()>& done, double timeoutSeconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done())
    {
        // done() is asked before the clock, so a result from the last round still counts.
        if (std::chrono::steady_clock::now() > end)
            return false;
        ServiceURLConnections(0.01);
    }
    return true;
}

// Byte i of the server's test pattern.
inline std::uint8_t PatternByte(std::size_t i)
{
    // Must match loopback_server.py. The i / 251 term keeps the pattern from repeating every 256
    // bytes: byte 0 is 0, but byte 256 is (1792 + 1) & 255 = 1.
    return static_cast<std::uint8_t>((i * 7 + i / 251) & 255);
}
} // namespace LoopbackTest
