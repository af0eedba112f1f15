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

// Runs the built tool; its exit status.
int Velkor(const std::string& args) {
    const std::string command = std::string(VELKOR_TOOL) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST(VelkorFtp, SessionAndExitCodes) {
    const std::string why = test::FtpServerUnavailable("pyftpdlib");
    if (!why.empty()) GTEST_SKIP() << why;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(server.Start());
    const fs::path local = server.Root().parent_path() / "local";
    fs::create_directories(local);
    const std::string data = test::RandomBytes(300000, 1);
    std::ofstream(local / "src.bin", std::ios::binary) << data;
    const std::string url = "ftp://" + std::string(test::FtpServer::TestUser()) + ":" +
                            test::FtpServer::TestPassword() + "@127.0.0.1:" +
                            std::to_string(server.Port());

    EXPECT_EQ(Velkor("ftp mkdir " + url + "/dir"), 0);
    EXPECT_EQ(Velkor("ftp put " + (local / "src.bin").string() + " " + url + "/dir/a.bin"), 0);
    EXPECT_EQ(ReadFile(server.Root() / "dir/a.bin"), data);
    EXPECT_EQ(Velkor("ftp ls " + url + "/dir"), 0);
    // An interrupted download (a limit) resumed to the whole file.
    const std::string part = (local / "part.bin").string();
    EXPECT_EQ(Velkor("ftp get --limit 40960 " + url + "/dir/a.bin " + part), 0);
    EXPECT_EQ(fs::file_size(part), 40960u);
    EXPECT_EQ(Velkor("ftp --active get --resume " + url + "/dir/a.bin " + part), 0);
    EXPECT_EQ(ReadFile(part), data);
    EXPECT_EQ(Velkor("ftp mv " + url + "/dir/a.bin dir/b.bin"), 0);
    EXPECT_TRUE(fs::exists(server.Root() / "dir/b.bin"));

    const std::string wrongPassword =
        "ftp ls ftp://" + std::string(test::FtpServer::TestUser()) + ":wrong@127.0.0.1:" +
        std::to_string(server.Port());
    EXPECT_NE(VelkorOutput(wrongPassword).find("logon failed: 530"), std::string::npos);
    EXPECT_NE(VelkorOutput("ftp size " + url + "/dir/nofile").find("no such file"),
              std::string::npos);
    const std::pair<std::string, int> failures[] = {
        {"ftp get " + url + "/dir/missing " + part, 6},  // 550
        {"ftp size " + url + "/dir/nofile", 6},
        {"ftp ls " + url + "/nodir", 6},
        {"ftp rmdir " + url + "/dir", 7},                 // not empty: refused, not missing
        {"ftp mkdir " + url + "/dir", 7},                 // exists
        {"ftp mv " + url + "/dir/b.bin other/b.bin", 2},  // within one directory only
        {wrongPassword, 8},
        {"ftp ls http://x", 2},
        {"ftp get --limit 5000 " + url + "/dir/b.bin " + part, 2},  // not whole blocks
        {"ftp frobnicate " + url, 2},
        {"ftp get '" + url + "/dir/b.bin%0d%0aDELE%20b.bin' " + part, 2}};
    for (const auto& [args, code] : failures) EXPECT_EQ(Velkor(args), code) << args;
    EXPECT_EQ(Velkor("ftp rm -r " + url + "/dir"), 0);
    EXPECT_FALSE(fs::exists(server.Root() / "dir"));
}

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

TEST(VelkorFtp, ResumedProgressStartsAtTheOffset) {
    // 40 KiB of 80 KiB are here already; the rest comes slowly enough for
    // the bar to be drawn on the way (on a terminal: `script` gives one).
    test::ScriptedPeer data([](test::PeerConnection& c) {
        for (int i = 0; i < 10 && c.Write(std::string(4096, 'B')); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    std::vector<std::string> received;
    test::ScriptedPeer server(test::FtpDialogue(
        "220 hi\r\n",
        test::LoggedOn({"200 binary\r\n", "213 81920\r\n", test::PasvReply(data.Port()),
                        "350 restarting\r\n", "150 go\r\n226 done\r\n"}),
        &received));
    const fs::path local = fs::temp_directory_path() / ("velkor-bar-" + std::to_string(getpid()));
    std::ofstream(local, std::ios::binary) << std::string(40960, 'A');
    const std::string command = std::string(VELKOR_TOOL) + " ftp get --resume ftp://u:p@127.0.0.1:" +
                                std::to_string(server.Port()) + "/f.bin " + local.string();
    const std::string out = [&] {
        std::FILE* pipe = ::popen(("script -qec '" + command + "' /dev/null 2>&1").c_str(), "r");
        std::string text;
        char buf[4096];
        for (std::size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            text.append(buf, n);
        if (pipe) ::pclose(pipe);
        return text;
    }();
    fs::remove(local);
    const std::size_t percent = out.find('%');
    ASSERT_NE(percent, std::string::npos) << out;
    EXPECT_GE(std::atoi(out.c_str() + out.rfind(' ', percent - 1)), 50) << out;
    EXPECT_EQ(out.find("TiB"), std::string::npos) << out;
    EXPECT_NE(out.find("100%"), std::string::npos) << out;
    EXPECT_NE(out.find("40960 bytes (resumed at 40960)"), std::string::npos) << out;
}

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
        test::ServeLogon(c);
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
        test::ServeLogon(c);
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
        test::LoggedOn({"200 binary\r\n", "213 " + std::to_string(kSize) + "\r\n",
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
    EXPECT_EQ(received, (std::vector<std::string>{"USER u", "PWD", "TYPE i", "SIZE /big.bin",
                                                 "PASV", "RETR big.bin", "ABOR", "QUIT"}));
}

}  // namespace
}  // namespace velkor::tool

namespace velkor::tool {
namespace {

// velkor mail send to aiosmtpd and velkor mail fetch from Dovecot: what
// arrives, what is listed, the files written, the exit codes.
TEST(VelkorMail, SendAndFetch) {
    for (const std::string& why : {test::AiosmtpdUnavailable(), test::DovecotUnavailable()})
        if (!why.empty()) GTEST_SKIP() << why;
    test::SmtpServer smtp;
    test::Pop3Server pop;
    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(pop.Start());
    const fs::path dir = smtp.Dir().parent_path();
    test::WriteWholeFile(dir / "text.txt", ".hidden line\n\xC3\xA4\n");
    const std::string server = "--server smtp://127.0.0.1:" + std::to_string(smtp.Port());
    EXPECT_EQ(Velkor("mail send -q " + server + " --from a@example.org --to b@example.org --bcc "
                     "h@example.org --subject 'Gr\xC3\xBC\xC3\x9F""e' --text " + (dir / "text.txt").string()),
              0);
    std::string envelope;
    const std::string stored = smtp.Stored(1, &envelope);
    EXPECT_NE(envelope.find("\"h@example.org\""), std::string::npos) << envelope;
    EXPECT_EQ(stored.find("h@example.org"), std::string::npos);
    // A file as it is; a refused log-on; an unreachable server.
    test::WriteWholeFile(dir / "m.eml", "From: a@example.org\nTo: c@example.org\nSubject: file\n\nbody\n");
    EXPECT_EQ(Velkor("mail send -q " + server + " " + (dir / "m.eml").string()), 0);
    EXPECT_EQ(smtp.Stored(2), "From: a@example.org\r\nTo: c@example.org\r\nSubject: file\r\n\r\nbody\r\n");
    EXPECT_EQ(Velkor("mail send -q --server smtp://mailer:bad@127.0.0.1:" +
                     std::to_string(smtp.Port()) + " " + (dir / "m.eml").string()),
              kExitLogon);
    EXPECT_EQ(Velkor("mail send -q --server smtp://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) +
                     " " + (dir / "m.eml").string()),
              kExitConnect);

    pop.Deliver("1.host", stored);
    pop.Deliver("2.host", smtp.Stored(2));
    const std::string url = "pop3://mailuser:p0p-Pass@127.0.0.1:" + std::to_string(pop.Port());
    const std::string listing = VelkorOutput("mail fetch " + url);
    EXPECT_NE(listing.find("1.host  Gr\xC3\xBC\xC3\x9F""e"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2.host  file"), std::string::npos) << listing;
    const fs::path out = dir / "fetched";
    fs::create_directories(out);
    EXPECT_EQ(Velkor("mail fetch -q --get all --delete -o " + out.string() + " " + url), 0);
    EXPECT_EQ(ReadFile(out / "1.host.eml"), stored);
    EXPECT_EQ(ReadFile(out / "2.host.eml"), smtp.Stored(2));
    EXPECT_EQ(VelkorOutput("mail fetch " + url), "");  // deleted once saved
    EXPECT_EQ(Velkor("mail fetch pop3://mailuser:wrong@127.0.0.1:" + std::to_string(pop.Port())),
              kExitLogon);
}

}  // namespace
}  // namespace velkor::tool

namespace velkor::tool {
namespace {

// velkor http against nginx: bodies to standard output and to a file, the
// header lines, credentials, https with a private CA, and the exit codes.
TEST(VelkorHttp, GetHeadPostAndExitCodes) {
    if (const std::string why = test::NginxUnavailable(); !why.empty()) GTEST_SKIP() << why;
    test::NginxServer server;
    ASSERT_TRUE(server.Start());
    const std::string data = test::RandomBytes(3u << 20, 8);
    test::WriteWholeFile(server.Root() / "file.bin", data);
    test::WriteWholeFile(server.Root() / "hello.txt", "hello\n");
    test::WriteWholeFile(server.Root() / "private" / "s.txt", "secret\n");
    const fs::path out = server.Root().parent_path() / "out.bin";
    EXPECT_EQ(VelkorOutput("http get " + server.Url("/hello.txt")), "hello\n");
    EXPECT_EQ(Velkor("http get -q -o " + out.string() + " " + server.Url("/file.bin")), 0);
    EXPECT_TRUE(ReadFile(out) == data);
    const std::string head = VelkorOutput("http head " + server.Url("/hello.txt"));
    EXPECT_NE(head.find("Content-Length: 6\n"), std::string::npos) << head;
    EXPECT_EQ(VelkorOutput("http get --user webuser:w3b-Pass " + server.Url("/private/s.txt")),
              "secret\n");
    EXPECT_EQ(VelkorOutput("http get --ca-file " + server.CaFile().string() + " https://127.0.0.1:" +
                           std::to_string(server.TlsPort()) + "/hello.txt"),
              "hello\n");
    EXPECT_EQ(Velkor("http get " + server.Url("/missing")), kExitNotFound);
    EXPECT_EQ(Velkor("http get " + server.Url("/forbidden")), kExitLogon);
    EXPECT_EQ(Velkor("http post --data a=1 " + server.Url("/hello.txt")), kExitTransfer);  // 405
    EXPECT_EQ(Velkor("http get ftp://127.0.0.1/"), kExitUsage);
    EXPECT_EQ(Velkor("http get -o " + out.string() + " " + server.Url("/missing")), kExitNotFound);
    EXPECT_TRUE(ReadFile(out) == data);  // a failed download leaves the file
}

}  // namespace
}  // namespace velkor::tool

namespace velkor::tool {
namespace {

// Through a proxy that takes SOCKS5 with credentials only: the data
// connection's SOCKS4 request is refused and SOCKS5 carries it; without
// credentials the proxy is named as the cause; --active is refused.
TEST(VelkorFtp, SocksFiveOnlyProxyWithCredentials) {
    for (const std::string& why : {test::DanteUnavailable(), test::FtpServerUnavailable("pyftpdlib")})
        if (!why.empty()) GTEST_SKIP() << why;
    test::DanteServer dante;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(dante.Start("username"));
    if (!dante.UserReady()) GTEST_SKIP() << "the SOCKS test user needs root";
    ASSERT_TRUE(server.Start());
    test::WriteWholeFile(server.Root() / "f.txt", "through the proxy\n");
    const std::string url = "ftp://" + std::string(test::FtpServer::TestUser()) + ":" +
                            test::FtpServer::TestPassword() + "@127.0.0.1:" +
                            std::to_string(server.Port());
    const std::string socks = "--socks 127.0.0.1:" + std::to_string(dante.Port());
    const std::string creds = " --socks-user " + std::string(test::DanteServer::TestUser()) +
                              " --socks-password " + test::DanteServer::TestPassword();
    const fs::path local = server.Root().parent_path() / "f.copy";
    EXPECT_EQ(Velkor("ftp " + socks + creds + " get " + url + "/f.txt " + local.string()), 0);
    EXPECT_EQ(ReadFile(local), "through the proxy\n");
    EXPECT_NE(VelkorOutput("ftp " + socks + creds + " ls " + url + "/").find("f.txt"),
              std::string::npos);
    EXPECT_EQ(Velkor("ftp " + socks + " ls " + url + "/"), kExitProxy);
    EXPECT_EQ(Velkor("ftp " + socks + creds + " --active ls " + url + "/"), kExitUsage);
}

}  // namespace
}  // namespace velkor::tool

namespace velkor::tool {
namespace {

// The mail round trip through TLS: STARTTLS and implicit TLS to aiosmtpd
// (which refuses AUTH and mail before STARTTLS), STLS and POP3S from Dovecot
// (ssl = required); a certificate of an untrusted CA, or for another name,
// ends the run before any credentials go out.
TEST(VelkorMail, TlsRoundTripAndRefusedCertificates) {
    for (const std::string& why : {test::AiosmtpdUnavailable(), test::DovecotUnavailable()})
        if (!why.empty()) GTEST_SKIP() << why;
    test::SmtpServer starttls, implicit, expired;
    test::Pop3Server pop;
    ASSERT_TRUE(starttls.Start("starttls"));
    ASSERT_TRUE(implicit.Start("implicit"));
    ASSERT_TRUE(expired.Start("implicit", true));
    ASSERT_TRUE(pop.Start(true));
    const fs::path mail = starttls.Dir().parent_path() / "m.eml";
    test::WriteWholeFile(mail, "From: a@example.org\nTo: b@example.org\nSubject: tls\n\nover TLS\n");
    const std::string creds = "mailer:s3cret@127.0.0.1:";
    const std::string ca = " --ca-file " + starttls.CaFile().string() + " ";
    EXPECT_EQ(Velkor("mail send -q --starttls" + ca + "--server smtp://" + creds +
                     std::to_string(starttls.Port()) + " " + mail.string()), 0);
    std::string envelope;
    EXPECT_EQ(starttls.Stored(1, &envelope), "From: a@example.org\r\nTo: b@example.org\r\nSubject: tls\r\n\r\nover TLS\r\n");
    EXPECT_NE(envelope.find("\"auth\": true"), std::string::npos) << envelope;
    EXPECT_EQ(Velkor("mail send -q --ca-file " + implicit.CaFile().string() + " --server smtps://" + creds +
                     std::to_string(implicit.Port()) + " " + mail.string()), 0);
    EXPECT_FALSE(implicit.Stored(1).empty());

    const std::string box = "mailuser:p0p-Pass@";
    pop.Deliver("1.host", "Subject: fetched over TLS\r\n\r\nx\r\n");
    const std::string popCa = " --ca-file " + pop.CaFile().string() + " ";
    EXPECT_NE(VelkorOutput("mail fetch --stls" + popCa + "pop3://" + box + "127.0.0.1:" + std::to_string(pop.Port()))
                  .find("fetched over TLS"), std::string::npos);
    EXPECT_NE(VelkorOutput("mail fetch" + popCa + "pop3s://" + box + "127.0.0.1:" + std::to_string(pop.TlsPort()))
                  .find("fetched over TLS"), std::string::npos);

    const struct {
        std::string args;
        int code;
        std::string says;
    } refused[] = {
        // The system's store does not know the private CA.
        {"mail send -q --starttls --server smtp://" + creds + std::to_string(starttls.Port()) + " " + mail.string(),
         kExitTls, "certificate not trusted: unable to get local issuer certificate"},
        {"mail send -q --ca-file " + expired.CaFile().string() + " --server smtps://" + creds +
             std::to_string(expired.Port()) + " " + mail.string(),
         kExitTls, "certificate not trusted: certificate has expired"},
        // The certificate is for 127.0.0.1, not for localhost.
        {"mail fetch --stls" + popCa + "pop3://" + box + "localhost:" + std::to_string(pop.Port()), kExitTls,
         "certificate for 127.0.0.1 is not valid for host localhost"},
        // Without TLS the server takes neither log-on nor mail.
        {"mail send -q --server smtp://" + creds + std::to_string(starttls.Port()) + " " + mail.string(),
         kExitLogon, "530"},
        {"mail fetch --insecure --stls pop3://" + box + "127.0.0.1:" + std::to_string(pop.Port()), 0,
         "warning: --insecure"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(Velkor(r.args), r.code) << r.args;
        EXPECT_NE(VelkorOutput(r.args).find(r.says), std::string::npos) << VelkorOutput(r.args);
    }
    EXPECT_EQ(starttls.Stored(2), "");  // nothing came through without TLS
}

}  // namespace
}  // namespace velkor::tool

namespace velkor::tool {
namespace {

// What the tool printed, then " exit N".
std::string Outcome(const std::string& args) { return VelkorOutput(args + " 2>&1; echo \" exit $?\""); }

TEST(VelkorFtp, TlsExplicitImplicitAndRefusals) {
    for (const char* kind : {"vsftpd", "pyftpdlib"})
        if (const std::string why = test::FtpServerUnavailable(kind); !why.empty()) GTEST_SKIP() << why;
    test::FtpServer explicitTls("vsftpd"), implicitTls("vsftpd"), plain("pyftpdlib");
    ASSERT_TRUE(explicitTls.Start("explicit"));
    ASSERT_TRUE(implicitTls.Start("implicit"));
    ASSERT_TRUE(plain.Start());
    const std::string creds = std::string(test::FtpServer::TestUser()) + ":" + test::FtpServer::TestPassword();
    const auto at = [&creds](const char* scheme, const test::FtpServer& s, const char* host = "127.0.0.1") {
        return std::string(scheme) + "://" + creds + "@" + host + ":" + std::to_string(s.Port()) + "/";
    };
    const std::string ca = " --ca-file " + explicitTls.CaFile().string() + " ";
    const fs::path local = explicitTls.Root().parent_path() / "tls-local.bin";
    // Large enough that TLS must wait for the socket in the middle of a record.
    const std::string data = test::RandomBytes(64u << 20, 24);
    test::WriteWholeFile(local, data);
    EXPECT_EQ(Outcome("ftp -q --tls" + ca + "put " + local.string() + " " + at("ftp", explicitTls) + "up.bin"),
              "put " + (explicitTls.Root() / "up.bin").string() + ": 67108864 bytes\n exit 0\n");
    EXPECT_TRUE(test::ReadWholeFile(explicitTls.Root() / "up.bin") == data);
    EXPECT_EQ(Outcome("ftp -q --tls --active" + ca + "get " + at("ftp", explicitTls) + "up.bin " + local.string() + ".back"),
              "got " + local.string() + ".back: 67108864 bytes\n exit 0\n");
    EXPECT_TRUE(test::ReadWholeFile(local.string() + ".back") == data);
    implicitTls.GiveToServer(implicitTls.Root());
    test::WriteWholeFile(implicitTls.Root() / "seen.txt", "x");
    EXPECT_NE(Outcome("ftp --ca-file " + implicitTls.CaFile().string() + " ls " + at("ftps", implicitTls))
                  .find("seen.txt"), std::string::npos);

    const std::string refusedName = "velkor ftp: logon failed: TLS failed: certificate for 127.0.0.1 is not valid for host localhost\n exit 13\n";
    const struct {
        std::string args, says;
    } refused[] = {
        // The system's store does not know the private CA.
        {"ftp --tls ls " + at("ftp", explicitTls),
         "velkor ftp: logon failed: TLS failed: certificate not trusted: unable to get local issuer certificate\n exit 13\n"},
        {"ftp --tls" + ca + "ls " + at("ftp", explicitTls, "localhost"), refusedName},
        // A plaintext server: never a silent fallback, unless asked for.
        {"ftp --tls ls " + at("ftp", plain),
         "velkor ftp: logon failed: TLS failed: the server refused AUTH TLS: 500 Command \"AUTH\" not understood.\n exit 13\n"},
        {"ftp --tls=try ls " + at("ftp", plain), " exit 0\n"},
        // Without TLS the server takes no logon.
        {"ftp ls " + at("ftp", explicitTls),
         "velkor ftp: logon failed: 530 Non-anonymous sessions must use encryption.\n exit 8\n"},
        {"ftp --insecure --tls ls " + at("ftp", explicitTls, "localhost"),
         "velkor ftp: warning: --insecure: the server's certificate is not checked\n-     67108864"},
    };
    for (const auto& r : refused) EXPECT_NE(Outcome(r.args).find(r.says), std::string::npos) << r.args;
}

}  // namespace
}  // namespace velkor::tool
