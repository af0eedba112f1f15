// ftp://user:password@host:port/path addresses on the command line.
#pragma once

#include <string>

namespace velkor::tool {

struct FtpUrl {
    std::string user = "anonymous";
    std::string password = "velkor@";
    std::string host;
    int port = 21;
    std::string path;  // as given after the host, percent-decoded; "" = login directory
};

// Parses an ftp:// address; false (with a reason) when it is malformed.
bool ParseFtpUrl(const std::string& text, FtpUrl& out, std::string& error);

}  // namespace velkor::tool
