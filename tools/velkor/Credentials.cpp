#include "Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Commands.h"
#include "platform/Text.h"

namespace velkor::tool {

namespace {

std::string g_netrcFile;  // --netrc-file; empty: ~/.netrc

// The next netrc token at `pos`: a word, or a "quoted" one with \ escapes.
bool NextToken(std::string_view text, std::size_t& pos, std::string& token) {
    token.clear();
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) return false;
    if (text[pos] == '"') {
        for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
            if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
            token += text[pos];
        }
        ++pos;
        return true;
    }
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) token += text[pos++];
    return true;
}

bool SameHost(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Reads the netrc for a lookup: 0 with `text` ("" when ~/.netrc does not
// exist), or an exit code after a message.
int ReadNetrc(const char* command, std::string& text) {
    text.clear();
    std::string path = g_netrcFile;
    const bool named = !path.empty();
    if (!named) {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return 0;
        path = std::string(home) + "/.netrc";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (!named && errno == ENOENT) return 0;
        std::fprintf(stderr, "%s: cannot read %s: %s\n", command, path.c_str(), std::strerror(errno));
        return kExitInput;
    }
    struct stat st {};
    int code = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: %s is not a file\n", command, path.c_str());
        code = kExitInput;
    } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        std::fprintf(stderr, "%s: %s may be read by other users (mode %03o); it was not used: chmod 600 it\n",
                     command, path.c_str(), static_cast<unsigned>(st.st_mode & 0777));
        code = kExitInput;
    } else if (static_cast<std::size_t>(st.st_size) > kMaxNetrcBytes) {
        std::fprintf(stderr, "%s: %s is larger than %zu bytes\n", command, path.c_str(), kMaxNetrcBytes);
        code = kExitInput;
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return code;
}

volatile std::sig_atomic_t g_promptInterrupted = 0;
void OnPromptInterrupt(int) { g_promptInterrupted = 1; }

// Asks for a password on the terminal without echo. 0, or the exit code.
int Prompt(const char* command, const std::string& what, std::string& password) {
    // Ctrl-C ends the read (no SA_RESTART) so that the echo comes back; in
    // place before the prompt shows, so a quick one is caught too.
    struct sigaction sa {}, previous{};
    sa.sa_handler = OnPromptInterrupt;
    ::sigaction(SIGINT, &sa, &previous);
    termios old{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "Password for %s: ", what.c_str());
    std::fflush(stderr);
    password.clear();
    bool ended = false;
    char c;
    while (!ended && !g_promptInterrupted) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        if (c == '\r') continue;
        if (password.size() >= kMaxPasswordBytes) ended = true;
        else password += c;
    }
    ::sigaction(SIGINT, &previous, nullptr);
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    if (g_promptInterrupted) {
        std::fprintf(stderr, "\n%s: interrupted\n", command);
        return kExitInterrupted;
    }
    if (ended) {
        std::fprintf(stderr, "%s: a password is at most %zu bytes\n", command, kMaxPasswordBytes);
        return kExitUsage;
    }
    return 0;
}

// True when `arg` names an option whose value is a password, whole or after
// "NAME:"; `afterColon` says which.
bool PasswordOption(std::string_view arg, bool& afterColon) {
    afterColon = arg == "--user" || arg == "-u" || arg == "--proxy-user";
    return afterColon || arg == "--fw-password" || arg == "--socks-password" || arg == "--password";
}

bool Mask(char* from, char* to) {
    if (from >= to) return false;
    std::memset(from, '*', static_cast<std::size_t>(to - from));
    return true;
}

// Masks the value of a password option: all of it, or what follows "NAME:".
bool MaskValue(char* value, bool afterColon) {
    char* end = value + std::strlen(value);
    if (!afterColon) return Mask(value, end);
    char* colon = std::strchr(value, ':');
    return colon && Mask(colon + 1, end);
}

// Masks the password of a scheme://user:password@host address in `arg`.
bool MaskAddress(char* arg) {
    char* scheme = std::strstr(arg, "://");
    if (!scheme) return false;
    char* authority = scheme + 3;
    char* end = authority + std::strcspn(authority, "/");
    char* at = nullptr;
    for (char* p = authority; p < end; ++p)
        if (*p == '@') at = p;
    if (!at) return false;
    char* colon = static_cast<char*>(std::memchr(authority, ':', static_cast<std::size_t>(at - authority)));
    return colon && Mask(colon + 1, at);
}

}  // namespace

void AddCredentialOptions(CLI::App* cmd) {
    cmd->add_option("--netrc-file", g_netrcFile, "Logins and passwords by host (default: ~/.netrc)");
}

NetrcEntry FindNetrcEntry(std::string_view text, std::string_view host, std::string_view login,
                          bool useDefault) {
    NetrcEntry best, current, fallback;
    bool inMachine = false, inDefault = false;
    auto close = [&] {
        const bool loginFits = login.empty() || current.login.empty() || current.login == login;
        if (inMachine && loginFits && !best.found) best = current;
        if (inDefault && loginFits && !fallback.found) fallback = current;
        current = NetrcEntry{};
        inMachine = inDefault = false;
    };
    std::size_t pos = 0;
    std::string token, value;
    while (NextToken(text, pos, token)) {
        if (token == "machine") {
            close();
            inMachine = NextToken(text, pos, value) && SameHost(value, host);
            current.found = true;
        } else if (token == "default") {
            close();
            inDefault = useDefault;
            current.found = true;
        } else if (token == "login") {
            NextToken(text, pos, current.login);
        } else if (token == "password") {
            current.hasPassword = NextToken(text, pos, current.password);
        } else if (token == "account" || token == "port") {
            NextToken(text, pos, value);
        } else if (token == "macdef") {
            // A macro runs to the next empty line; it is not ours to run.
            close();
            const std::size_t blank = text.find("\n\n", pos);
            pos = blank == std::string_view::npos ? text.size() : blank + 2;
        }
    }
    close();
    return best.found ? best : fallback;
}

int CompleteLogin(const char* command, const std::string& host, bool alwaysLogsOn, Login& login) {
    if (login.hasPassword) return 0;
    std::string netrc;
    if (const int code = ReadNetrc(command, netrc)) return code;
    const NetrcEntry entry = FindNetrcEntry(netrc, host, login.hasUser ? login.user : "", alwaysLogsOn);
    if (entry.found) {
        if (!login.hasUser && !entry.login.empty()) {
            login.user = entry.login;
            login.hasUser = true;
        }
        if (entry.hasPassword && login.hasUser) {
            login.password = entry.password;
            login.hasPassword = true;
            return 0;
        }
    }
    if (!login.hasUser) return 0;
    if (const char* env = std::getenv("VELKOR_PASSWORD")) {
        if (std::strlen(env) > kMaxPasswordBytes || text::BreaksLine(env)) {
            std::fprintf(stderr, "%s: VELKOR_PASSWORD is longer than %zu bytes or holds a line break\n",
                         command, kMaxPasswordBytes);
            return kExitUsage;
        }
        login.password = env;
        login.hasPassword = true;
        return 0;
    }
    const std::string who = login.user + " at " + host;
    if (!::isatty(STDIN_FILENO)) {
        std::fprintf(stderr,
                     "%s: no password for %s, and standard input is not a terminal to ask on: "
                     "put it in ~/.netrc (or --netrc-file) or VELKOR_PASSWORD\n",
                     command, who.c_str());
        return kExitUsage;
    }
    if (const int code = Prompt(command, who, login.password)) return code;
    if (text::BreaksLine(login.password)) {
        std::fprintf(stderr, "%s: a password cannot hold CR, LF or NUL\n", command);
        return kExitUsage;
    }
    login.hasPassword = true;
    return 0;
}

bool HidePasswordsInArguments(int argc, char** argv) {
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        bool afterColon = false;
        if (PasswordOption(arg, afterColon)) {
            if (i + 1 < argc) found |= MaskValue(argv[++i], afterColon);
            continue;
        }
        if (char* equals = std::strchr(arg, '='); equals && arg[0] == '-') {
            const std::string name(arg, static_cast<std::size_t>(equals - arg));
            if (PasswordOption(name, afterColon)) {
                found |= MaskValue(equals + 1, afterColon);
                continue;
            }
        }
        found |= MaskAddress(arg);
    }
    return found;
}

}  // namespace velkor::tool
