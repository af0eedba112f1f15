// The velkor command-line tool: address parsing, the progress line, and
// whole sessions against a real FTP server with their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <signal.h>
#include <spawn.h>
#include <thread>

#include "Commands.h"
#include "FtpTestSupport.h"
#include "FtpUrl.h"
#include "Progress.h"
#include "RealServers.h"
#include "TestFiles.h"

namespace velkor::tool {
namespace {

namespace fs = std::filesystem;

// The tool's logon: USER, PASS, FEAT (refused here), PWD.
std::vector<std::string> ToolLoggedOn(std::vector<std::string> more) {
    std::vector<std::string> replies = {"230 ok\r\n", "500 unknown\r\n", "257 \"/\"\r\n"};
    replies.insert(replies.end(), more.begin(), more.end());
    return replies;
}
void ServeToolLogon(test::PeerConnection& c) {
    c.Write("220 hi\r\n");
    for (const char* reply : {"230 ok\r\n", "500 unknown\r\n", "257 \"/\"\r\n"}) {
        c.ReadLine();
        c.Write(reply);
    }
}

struct UrlCase {
    const char* text;
    bool ok;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
};

class FtpAddress : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FtpAddress, Parses) {
    const UrlCase& c = GetParam();
    FtpUrl url;
    std::string error;
    ASSERT_EQ(ParseFtpUrl(c.text, url, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpAddress,
    ::testing::Values(
        UrlCase{"ftp://host", true, "anonymous", "velkor@", "host", 21, ""},
        UrlCase{"ftp://u:p@host:2121/pub/a.txt", true, "u", "p", "host", 2121, "/pub/a.txt"},
        UrlCase{"ftp://u%40x:p%3Aw@127.0.0.1/a%20b", true, "u@x", "p:w", "127.0.0.1", 21,
                "/a b"},
        UrlCase{"ftp://u@h/", true, "u", "", "h", 21, ""},
        UrlCase{"ftp://a:b@c@h//abs/x", true, "a", "b@c", "h", 21, "//abs/x"},
        UrlCase{"http://h/x", false, "", "", "", 0, ""},
        UrlCase{"ftp://h:0/", false, "", "", "", 0, ""},
        UrlCase{"ftp://h:70000/", false, "", "", "", 0, ""},
        UrlCase{"ftp://h:21x/", false, "", "", "", 0, ""},
        UrlCase{"ftp://:21/", false, "", "", "", 0, ""},
        UrlCase{"ftp://h/%zz", false, "", "", "", 0, ""},
        UrlCase{"ftp://h/%4", false, "", "", "", 0, ""},
        UrlCase{"ftp://h/f%0d%0aDELE%20x", false, "", "", "", 0, ""},
        UrlCase{"ftp://u%0a:p@h/f", false, "", "", "", 0, ""},
        UrlCase{"ftp://h/f%00", false, "", "", "", 0, ""}));

TEST(ProgressLine, ShowsBarPercentRateAndTimeLeft) {
    EXPECT_EQ(Progress::Format("get f", 512, 1024, 256, 10),
              "get f [#####     ]  50% 512 B  256 B/s  ETA 0:02");
    EXPECT_EQ(Progress::Format("put g", 3 << 20, 3 << 20, 1 << 20, 4),
              "put g [####] 100% 3.0 MiB  1.0 MiB/s");
    // Unknown total: no bar, no time left.
    EXPECT_EQ(Progress::Format("get h", 1536, 0, 0, 4), "get h 1.5 KiB");
}

// Runs the built tool; what it printed on both streams.
std::string VelkorOutput(const std::string& args) {
    const std::string command = std::string(VELKOR_TOOL) + " " + args + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

const auto& ReadFile = test::ReadWholeFile;


// Files of 4 GiB and more through the tool, on both servers: the size,
// the progress counts and transfers resumed at an offset above 4 GiB.
constexpr std::uint64_t kBig = 5ull << 30;
constexpr std::uint64_t kResumeAt = (4ull << 30) + 4096;

// The first `size` bytes of a sparse kBig-byte file with a few marked
// places (so a partial file is a true prefix of the whole one).
void MakeSparse(const fs::path& p, std::uint64_t size) {
    { std::ofstream(p, std::ios::binary | std::ios::trunc); }
    fs::resize_file(p, size);
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    for (const std::uint64_t at : {std::uint64_t{0}, kResumeAt - 8, kResumeAt + 1000, kBig - 4}) {
        if (at + 4 > size) continue;
        f.seekp(static_cast<std::streamoff>(at));
        f << "M" << at % 997;
    }
}

// True when both files hold the same bytes from `from` to their end.
bool SameTail(const fs::path& a, const fs::path& b, std::uint64_t from) {
    if (fs::file_size(a) != fs::file_size(b)) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    fa.seekg(static_cast<std::streamoff>(from));
    fb.seekg(static_cast<std::streamoff>(from));
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() ||
            !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return true;
}

class BeyondFourGiB : public ::testing::TestWithParam<std::string> {};

TEST_P(BeyondFourGiB, SizeAndResumedGetAndPut) {
    const std::string why = test::FtpServerUnavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    test::FtpServer server(GetParam());
    ASSERT_TRUE(server.Start());
    const fs::path local = server.Root().parent_path() / "local";
    fs::create_directories(local);
    MakeSparse(server.Root() / "big.bin", kBig);
    MakeSparse(local / "up.bin", kBig);
    MakeSparse(local / "part.bin", kResumeAt);
    MakeSparse(server.Root() / "up.bin", kResumeAt);
    server.GiveToServer(server.Root() / "big.bin");
    server.GiveToServer(server.Root() / "up.bin");
    const std::string url = "ftp://" + std::string(test::FtpServer::TestUser()) + ":" +
                            test::FtpServer::TestPassword() + "@127.0.0.1:" +
                            std::to_string(server.Port());

    EXPECT_EQ(VelkorOutput("ftp size " + url + "/big.bin"), std::to_string(kBig) + "\n");
    const std::string got =
        VelkorOutput("ftp -q get --resume " + url + "/big.bin " + (local / "part.bin").string());
    EXPECT_NE(got.find(std::to_string(kBig - kResumeAt) + " bytes (resumed at " +
                       std::to_string(kResumeAt) + ")"),
              std::string::npos)
        << got;
    // The bytes before the offset are the local file's; the rest came whole.
    EXPECT_TRUE(SameTail(local / "part.bin", server.Root() / "big.bin", kResumeAt - 8));
    const std::string put =
        VelkorOutput("ftp -q put --resume " + (local / "up.bin").string() + " " + url + "/up.bin");
    EXPECT_NE(put.find(std::to_string(kBig - kResumeAt) + " bytes"), std::string::npos) << put;
    EXPECT_TRUE(SameTail(local / "up.bin", server.Root() / "up.bin", kResumeAt - 8));
}

INSTANTIATE_TEST_SUITE_P(Servers, BeyondFourGiB,
                         ::testing::Values("pyftpdlib", "vsftpd", "proftpd", "pure-ftpd"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Runs `velkor ftp -q get url local`, waits until ready() (at most 20 s),
// sends SIGINT `presses` times and returns the exit status (-1 when the
// tool did not exit normally).
int GetInterrupted(const std::string& url, const fs::path& local,
                   const std::function<bool()>& ready, int presses = 1) {
    std::vector<std::string> args = {VELKOR_TOOL, "ftp", "-q", "get", url, local.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, VELKOR_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < presses; ++i) {
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The same, interrupted once the new file beside local holds `bytes` (the
// tool's Ctrl-C handler is in place by then, however slowly it started).
int GetInterruptedOnceDataCame(const std::string& url, const fs::path& local,
                               std::uintmax_t bytes) {
    return GetInterrupted(url, local, [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(local.parent_path(), ec))
            if (e.path().filename().string().rfind(local.filename().string() + ".velkor-", 0) == 0 &&
                fs::file_size(e.path(), ec) >= bytes)
                return true;
        return false;
    });
}

TEST(VelkorFtp, CtrlCBeforeAnyDataKeepsTheLocalFile) {
    // The server opens the transfer and then sends nothing: the second
    // Ctrl-C gives up the wait.
    std::atomic<bool> retrieving{false};
    test::ScriptedPeer data([](test::PeerConnection& c) { c.ReadToEnd(); });
    test::ScriptedPeer server([&](test::PeerConnection& c) {
        ServeToolLogon(c);
        for (const std::string& reply : {std::string("200 binary\r\n"), std::string("213 9\r\n"),
                                         test::PasvReply(data.Port()), std::string("150 go\r\n")}) {
            c.ReadLine();
            c.Write(reply);
        }
        retrieving = true;
        c.ReadToEnd();
    });
    const fs::path local = fs::temp_directory_path() / ("velkor-keep-" + std::to_string(getpid()));
    test::WriteWholeFile(local, "precious");
    const std::string url = "ftp://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/f.bin";
    EXPECT_EQ(GetInterrupted(url, local, [&] { return retrieving.load(); }, 2), 130);
    EXPECT_EQ(ReadFile(local), "precious");
    fs::remove(local);
}

TEST(VelkorFtp, CtrlCAfterTheWholeFileCameInterruptsNothing) {
    test::ScriptedPeer data([](test::PeerConnection& c) { c.Write(std::string(8192, 'd')); });
    test::ScriptedPeer server([&](test::PeerConnection& c) {
        ServeToolLogon(c);
        for (const std::string& reply :
             {std::string("200 binary\r\n"), std::string("213 8192\r\n"), test::PasvReply(data.Port())}) {
            c.ReadLine();
            c.Write(reply);
        }
        c.ReadLine();  // RETR
        c.Write("150 go\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // Ctrl-C comes now
        c.Write("226 done\r\n");
        c.ReadLine();  // QUIT
        c.Write("221 bye\r\n");
    });
    const fs::path local = fs::temp_directory_path() / ("velkor-late-" + std::to_string(getpid()));
    fs::remove(local);
    const std::string url = "ftp://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/f.bin";
    EXPECT_EQ(GetInterruptedOnceDataCame(url, local, 8192), 0);
    EXPECT_EQ(ReadFile(local), std::string(8192, 'd'));
    fs::remove(local);
}

TEST(VelkorFtp, CtrlCAbortsATransferCleanly) {
    // A server that sends 4 KiB every 50 ms: the download is still running
    // when the tool gets SIGINT.
    constexpr std::size_t kSize = 1 << 20;
    test::ScriptedPeer data([](test::PeerConnection& c) {
        for (std::size_t sent = 0; sent < kSize; sent += 4096) {
            if (!c.Write(std::string(4096, 'd'))) return;  // the client closed
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::vector<std::string> received;
    test::ScriptedPeer server(test::FtpDialogue(
        "220 hi\r\n",
        ToolLoggedOn({"200 binary\r\n", "213 " + std::to_string(kSize) + "\r\n",
                        test::PasvReply(data.Port()), "150 sending\r\n",
                        "426 aborted\r\n226 abort done\r\n"}),
        &received));
    const fs::path local = fs::temp_directory_path() / ("velkor-int-" + std::to_string(getpid()));
    fs::remove(local);
    const std::string url = "ftp://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/big.bin";
    EXPECT_EQ(GetInterruptedOnceDataCame(url, local, 4096), 130);
    const auto size = fs::file_size(local);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, kSize);
    server.Join();
    fs::remove(local);
    EXPECT_EQ(received, (std::vector<std::string>{"USER u", "FEAT", "PWD", "TYPE i", "SIZE /big.bin",
                                                 "PASV", "RETR big.bin", "ABOR", "QUIT"}));
}

}  // namespace
}  // namespace velkor::tool
