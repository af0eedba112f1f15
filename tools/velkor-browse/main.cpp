// velkor-browse [--code-page N] [--tls] [--ca-file F] [--insecure]
// ftp://user:password@host[:port][/folder] (or ftps://):
// a desktop FTP browser on the library's views and dialogs. Names on the
// server are read as UTF-8 unless another code page is given (936 for GBK).
// Texts are English, or Chinese with VELKOR_LANG=zh_CN or a zh_CN locale.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BrowseWindow.h"
#include "ChineseTexts.h"
#include "ConnectDialog.h"
#include "platform/CodePage.h"
#include "widgets/Language.h"

namespace {

int Usage(int code) {
    std::fprintf(code ? stderr : stdout,
                 "usage: velkor-browse [--code-page N] [--tls] [--ca-file F] [--insecure]\n"
                 "                     ftp://user:password@host[:port][/folder] (ftps:// for TLS from the first byte)\n"
                 "  --code-page N  how the server's names are encoded: 65001 (UTF-8, the\n"
                 "                 default), 936 (GBK), 932, 949, 950 or 1252\n"
                 "  --tls          TLS after the greeting (AUTH TLS), required\n"
                 "  --ca-file F    CA certificates to trust (default: the system's)\n"
                 "  --insecure     INSECURE: do not check the server's certificate\n"
                 "The window is English, or Chinese with VELKOR_LANG=zh_CN (or a zh_CN locale).\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Help needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(0);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("velkor-browse"));
    // English, or Chinese where VELKOR_LANG or the locale says zh_CN.
    velkor::browse::AddChineseTexts();
    velkor::InstallLanguage(app);
    unsigned int codePage = velkor::kCodePageUtf8;
    std::string url;
    bool explicitTls = false;
    velkor::TlsSettings tls;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Usage(0);
        if (arg == "--code-page" && i + 1 < argc) {
            codePage = static_cast<unsigned int>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        if (arg == "--tls") {
            explicitTls = true;
            continue;
        }
        if (arg == "--ca-file" && i + 1 < argc) {
            tls.caFile = argv[++i];
            continue;
        }
        if (arg == "--insecure") {
            tls.skipVerification = true;
            std::fprintf(stderr, "velkor-browse: warning: --insecure: the server's certificate is not checked\n");
            continue;
        }
        if (!url.empty()) return Usage(2);
        url = arg;
    }
    if (std::string(velkor::CodePageName(codePage)) == "CP1252" && codePage != velkor::kCodePageLatin1)
        return Usage(2);
    velkor::tool::FtpUrl address;
    std::string error;
    if (!url.empty() && !velkor::tool::ParseFtpUrl(url, address, error)) {
        std::fprintf(stderr, "velkor-browse: %s: %s\n", url.c_str(), error.c_str());
        return Usage(2);
    }
    velkor::SetActiveCodePage(codePage);
    velkor::browse::BrowseWindow window;
    window.UseTls(explicitTls, tls);
    // Without an address, or while a logon fails: the connect dialog, with
    // the reason, until a logon succeeds or it is cancelled.
    for (bool tried = !url.empty(); !tried || !window.Open(address, error); tried = true) {
        if (tried) std::fprintf(stderr, "velkor-browse: %s\n", error.c_str());
        velkor::browse::ConnectDialog dialog;
        dialog.SetAddress(address, !tried);
        dialog.SetError(tried ? QString::fromStdString(error) : QString());
        if (dialog.exec() != QDialog::Accepted) return tried ? 3 : 0;
        address = dialog.Address();
    }
    window.show();
    return QApplication::exec();
}
