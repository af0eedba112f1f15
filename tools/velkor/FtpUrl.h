// ftp://user:password@host:port/path addresses on the command line (and
// the smtp:// and pop3:// addresses of the mail commands).
#pragma once

#include <string>

namespace velkor::tool {

struct FtpUrl {
    std::string user = "anonymous";
    std::string password = "velkor@";
    std::string host;
    int port = 21;
    std::string path;  // as given after the host, percent-decoded; "" = login directory
    bool implicitTls = false;  // the scheme's "s" form (smtps://, pop3s://, ftps://)
    bool hasUser = false;      // the address names a user ("user@")
    bool hasPassword = false;  // ... and a password, maybe empty ("user:@")
};

// Parses an ftp:// address, or ftps:// (TLS from the first byte, port 990);
// false (with a reason) when it is malformed.
bool ParseFtpUrl(const std::string& text, FtpUrl& out, std::string& error);
// The same for any scheme ("smtp://", "pop3://"), keeping out's defaults for
// what the address leaves out.
bool ParseServerUrl(const std::string& text, const std::string& scheme, FtpUrl& out,
                    std::string& error);
// smtp://[user:password@]host[:port] (port 25), smtps:// (465, TLS from the
// first byte), pop3:// (110) or pop3s:// (995), for `protocol` "smtp" or
// "pop3"; no path; user and password empty unless given.
bool ParseMailUrl(const std::string& text, const std::string& protocol, FtpUrl& out,
                  std::string& error);

}  // namespace velkor::tool
