// velkor-browse ftp://user:password@host[:port][/folder]: a desktop FTP
// browser on the library's views and dialogs.
#include <QApplication>
#include <cstdio>
#include <string>

#include "BrowseWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("velkor-browse"));
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: velkor-browse ftp://user:password@host[:port][/folder]\n");
        return argc == 2 ? 0 : 2;
    }
    velkor::browse::BrowseWindow window;
    std::string error;
    if (!window.Open(argv[1], error)) {
        std::fprintf(stderr, "velkor-browse: %s\n", error.c_str());
        return 3;
    }
    window.show();
    return QApplication::exec();
}
