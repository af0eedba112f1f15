// velkor-browse's window against pyftpdlib, offscreen: open a folder,
// delete, rename, refresh, download and upload through the keys, the last
// reply in the status line.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QAction>
#include <QDateTime>
#include <chrono>
#include <filesystem>
#include <set>

#include "BrowseWindow.h"
#include "ChineseTexts.h"
#include "ConnectDialog.h"
#include "GuiTestSupport.h"
#include "GuiWait.h"
#include "Progress.h"
#include "RealServers.h"
#include "TestFiles.h"
#include "widgets/ftp/CBrowseFolderDlg.h"
#include "widgets/ftp/CFDListCtrl.h"
#include "widgets/ftp/CFDTreeCtrl.h"
#include "platform/CodePage.h"
#include "resources/StringTable.h"
#include "widgets/Language.h"
#include "widgets/QtText.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// The address of a test server's root with the test user (and `password`).
std::string LoginUrl(const test::FtpServer& s, const std::string& password = test::FtpServer::TestPassword(),
                     const char* scheme = "ftp") {
    return std::string(scheme) + "://" + test::FtpServer::TestUser() + ":" + password + "@127.0.0.1:" +
           std::to_string(s.Port()) + "/";
}

TEST(VelkorBrowse, OpensDeletesRenamesRefreshesAndTransfers) {
    if (const std::string why = test::FtpServerUnavailable("pyftpdlib"); !why.empty())
        GTEST_SKIP() << why;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(server.Start());
    const fs::path root = server.Root();
    fs::create_directories(root / "docs" / "old");
    test::WriteWholeFile(root / "docs" / "plan.txt", "plan");
    test::WriteWholeFile(root / "docs" / "draft.txt", "draft");
    test::WriteWholeFile(root / "top.bin", std::string(70000, 'x'));
    test::WriteWholeFile(root / "docs" / "报告.txt", "r");
    // As the program does: the server's names are UTF-8.
    struct Utf8Names {
        Utf8Names() { SetActiveCodePage(kCodePageUtf8); }
        ~Utf8Names() { SetActiveCodePage(kDefaultCodePage); }
    } utf8;

    browse::BrowseWindow window;
    std::string error;
    EXPECT_FALSE(window.Open("http://127.0.0.1/", error));
    EXPECT_FALSE(error.empty());
    // A refused password says so at once (tried once, not three times).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(window.Open(LoginUrl(server, "wrong"), error));
    EXPECT_NE(error.find("530"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    // A missing start folder is named as such, not as a failed logon.
    EXPECT_FALSE(window.Open(LoginUrl(server) + "nope", error));
    EXPECT_EQ(error.rfind("/nope is no folder on 127.0.0.1: 550", 0), 0u) << error;
    ASSERT_TRUE(window.Open(LoginUrl(server), error)) << error;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CFDListCtrl& list = *window.List();
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"docs", "top.bin"}));
    EXPECT_EQ(test::Text(test::TopLevelItem(list, "top.bin"), 1), "70000");

    // A double click (or Enter) on a folder opens it and selects it in the tree.
    list.setFocus();
    const QModelIndex docs = test::TopLevelItem(list, "docs");
    // A double click as a mouse sends it: a click, then the second press.
    const QPoint at = list.visualRect(docs).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "old", "plan.txt", "draft.txt", "报告.txt"}));
    EXPECT_EQ(test::Text(window.Tree()->currentIndex()), "docs");
    // ... and its node in the tree shows its subfolders.
    EXPECT_EQ(test::TopLevelTexts(*window.Tree(), window.Tree()->currentIndex()), std::set<QString>{"old"});

    // Delete: asked first; a file goes, a folder that is not empty stays.
    test::MessageBoxRecorder boxes(IDYES);
    test::WriteWholeFile(root / "docs" / "old" / "keep", "k");
    list.clearSelection();
    test::SelectRow(list, test::TopLevelItem(list, "draft.txt"));
    test::SelectRow(list, test::TopLevelItem(list, "old"));
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_EQ(boxes.m_seen.size(), 2u);
    EXPECT_EQ(boxes.m_seen[0].buttons, MB_YESNO);
    EXPECT_TRUE(boxes.m_seen[1].text.startsWith("Not deleted:\nold: 550")) << boxes.m_seen[1].text.toStdString();
    EXPECT_FALSE(fs::exists(root / "docs" / "draft.txt"));
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "old", "plan.txt", "报告.txt"}));

    // F2 renames the selected entry on the server, Chinese names included.
    window.m_askName = [](const QString& current) -> std::optional<QString> {
        return current == "报告.txt" ? QString("总结.txt") : "final-" + current;
    };
    for (const QString name : {"报告.txt", "plan.txt"}) {
        list.clearSelection();
        test::SelectRow(list, test::TopLevelItem(list, name));
        QTest::keyClick(&list, Qt::Key_F2);
    }
    EXPECT_TRUE(fs::exists(root / "docs" / "final-plan.txt"));
    EXPECT_TRUE(fs::exists(root / "docs" / "总结.txt"));
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "old", "final-plan.txt", "总结.txt"}));
    EXPECT_TRUE(window.Status()->text().startsWith("250")) << window.Status()->text().toStdString();

    // F5 shows what changed outside.
    test::WriteWholeFile(root / "docs" / "new.txt", "n");
    QTest::keyClick(&list, Qt::Key_F5);
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "old", "final-plan.txt", "new.txt", "总结.txt"}));
    EXPECT_TRUE(window.Status()->text().startsWith("226")) << window.Status()->text().toStdString();
    list.header()->resizeSections(QHeaderView::ResizeToContents);
    EXPECT_FALSE(test::SaveScreenshot(&window, "velkor-browse").empty());

    // Ctrl+D: a whole download replaces the local file; one that fails (the
    // file went from the server) leaves the local file as it was.
    const fs::path here = server.Root().parent_path() / "local";
    fs::create_directories(here);
    test::WriteWholeFile(here / "final-plan.txt", "old");
    test::WriteWholeFile(here / "new.txt", "keep me");
    fs::remove(root / "docs" / "new.txt");
    window.m_askFolder = [&] { return QString::fromStdString(here.string()); };
    // Each file that is there is replaced only when the user says so.
    std::vector<QString> asked;
    auto answer = browse::BrowseWindow::Existing::kReplace;
    window.m_askExisting = [&](const QString& name, std::uint64_t have, std::uint64_t size) {
        asked.push_back(QString("%1 %2/%3").arg(name).arg(have).arg(size));
        return answer;
    };
    boxes.m_seen.clear();
    list.clearSelection();
    test::SelectRow(list, test::TopLevelItem(list, "final-plan.txt"));
    test::SelectRow(list, test::TopLevelItem(list, "new.txt"));
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(test::ReadWholeFile(here / "final-plan.txt"), "plan");
    EXPECT_EQ(test::ReadWholeFile(here / "new.txt"), "keep me");
    EXPECT_EQ(asked, (std::vector<QString>{"final-plan.txt 3/4", "new.txt 7/1"}));
    ASSERT_EQ(boxes.m_seen.size(), 1u);
    EXPECT_TRUE(boxes.m_seen[0].text.startsWith("Not downloaded:\nnew.txt: 550"))
        << boxes.m_seen[0].text.toStdString();
    EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 2);

    // Ctrl+U uploads into the shown folder.
    const std::string payload = test::RandomBytes(300000, 7);
    test::WriteWholeFile(here / "up.bin", payload);
    window.m_askFiles = [&] { return QStringList{QString::fromStdString((here / "up.bin").string())}; };
    QTest::keyClick(&list, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(test::ReadWholeFile(root / "docs" / "up.bin"), payload);
    EXPECT_TRUE(test::TopLevelItem(list, "up.bin").isValid());
    // Resume: only the rest comes, after the bytes that are there.
    test::WriteWholeFile(here / "up.bin", payload.substr(0, 100000));
    answer = browse::BrowseWindow::Existing::kResume;
    list.clearSelection();
    test::SelectRow(list, test::TopLevelItem(list, "up.bin"));
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(test::ReadWholeFile(here / "up.bin"), payload);
    EXPECT_EQ(window.Status()->text(), "Downloaded up.bin (resumed at 100000) into " + QString::fromStdString(here.string()));
    // The queue shows the file's row: direction, progress and result.
    QTreeWidget& queue = *window.Queue();
    ASSERT_EQ(queue.topLevelItemCount(), 1);
    EXPECT_EQ(queue.topLevelItem(0)->text(0) + "|" + queue.topLevelItem(0)->text(1) + "|" +
                  queue.topLevelItem(0)->text(2) + "|" + queue.topLevelItem(0)->text(4),
              "up.bin|down|100 %|done (resumed at 100000)");
    // ... and uploading: the server's shorter file gets the rest.
    fs::resize_file(root / "docs" / "up.bin", 120000);
    QTest::keyClick(&list, Qt::Key_F5);
    QTest::keyClick(&list, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(test::ReadWholeFile(root / "docs" / "up.bin"), payload);
    EXPECT_EQ(queue.topLevelItem(0)->text(4), "done (resumed at 120000)");

    // A download chosen while the queue runs joins it, into the same folder.
    test::WriteWholeFile(root / "docs" / "big.bin", std::string(64 << 20, 'b'));
    QTest::keyClick(&list, Qt::Key_F5);
    fs::remove(here / "final-plan.txt");
    list.clearSelection();
    test::SelectRow(list, test::TopLevelItem(list, "big.bin"));
    bool added = false;
    QTimer::singleShot(0, &window, [&] {
        window.m_askFolder = [] { return QString(); };  // not asked again
        list.clearSelection();
        test::SelectRow(list, test::TopLevelItem(list, "final-plan.txt"));
        window.DownloadSelected();
        added = queue.topLevelItemCount() == 2 && queue.topLevelItem(1)->text(4) == "waiting";
    });
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(added);
    ASSERT_EQ(queue.topLevelItemCount(), 2);
    EXPECT_EQ(queue.topLevelItem(0)->text(4) + "|" + queue.topLevelItem(1)->text(4), "done|done");
    EXPECT_EQ(test::ReadWholeFile(here / "final-plan.txt"), "plan");
    EXPECT_EQ(fs::file_size(here / "big.bin"), 64u << 20);
    EXPECT_EQ(window.Status()->text(), "Downloaded big.bin, final-plan.txt into " + QString::fromStdString(here.string()));
    test::WriteWholeFile(here / "big.bin", "old");
    window.m_askFolder = [&] { return QString::fromStdString(here.string()); };
    answer = browse::BrowseWindow::Existing::kReplace;

    // Esc during a download that would replace a local file: the reason
    // says so (not the ABOR reply), and the local file is as it was.
    list.clearSelection();
    test::SelectRow(list, test::TopLevelItem(list, "big.bin"));
    boxes.m_seen.clear();
    QAction* stop = nullptr;
    for (QAction* action : window.actions())
        if (action->shortcut() == QKeySequence(Qt::Key_Escape)) stop = action;
    ASSERT_NE(stop, nullptr);
    QTimer::singleShot(0, stop, &QAction::trigger);
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(boxes.m_seen.size(), 1u);
    EXPECT_TRUE(boxes.m_seen[0].text.startsWith("Not downloaded:\nbig.bin: stopped (Esc) after "))
        << boxes.m_seen[0].text.toStdString();
    EXPECT_TRUE(boxes.m_seen[0].text.endsWith("; the local file is as it was"));
    EXPECT_EQ(test::ReadWholeFile(here / "big.bin"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 4);  // nothing beside it
    ASSERT_EQ(queue.topLevelItemCount(), 1);
    EXPECT_TRUE(queue.topLevelItem(0)->text(4).startsWith("stopped (Esc) after "));
    EXPECT_TRUE(window.Status()->text().startsWith("Not downloaded: big.bin: stopped (Esc) after "))
        << window.Status()->text().toStdString();
    queue.resizeColumnToContents(4);
    EXPECT_FALSE(test::SaveScreenshot(&window, "velkor-browse-queue").empty());
}

// Folders move as whole trees: a download stopped in the progress dialog
// keeps its part, the next one resumes it and skips what is there; a local
// folder with a Chinese name and an empty folder goes up the same way.
TEST(VelkorBrowse, FoldersMoveAsTreesStopAndResume) {
    if (const std::string why = test::FtpServerUnavailable("pyftpdlib"); !why.empty())
        GTEST_SKIP() << why;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(server.Start());
    const fs::path root = server.Root();
    const std::string big = test::RandomBytes(64 << 20, 11);
    test::WriteWholeFile(root / "tree" / "a b" / "中文.txt", "one");
    test::WriteWholeFile(root / "tree" / "d" / "big.bin", big);
    fs::create_directories(root / "tree" / "empty");
    SetActiveCodePage(kCodePageUtf8);
    browse::BrowseWindow window;
    std::string error;
    ASSERT_TRUE(window.Open(LoginUrl(server), error)) << error;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CFDListCtrl& list = *window.List();
    const fs::path here = root.parent_path() / "local";
    fs::create_directories(here);
    window.m_askFolder = [&] { return QString::fromStdString(here.string()); };
    test::MessageBoxRecorder boxes(IDYES);

    // Stop in the dialog once the big file is under way.
    bool stop = true, shot = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (!stop || !dialog || !dialog->labelText().contains("big.bin")) return;
        shot = !test::SaveScreenshot(dialog, "velkor-browse-folder-progress").empty();
        dialog->cancel();
        stop = false;
    });
    watcher.start(1);
    list.setFocus();
    list.clearSelection();
    // The window shows the first folder once active: back to the root.
    window.ShowFolder(window.Site().m_pFDFSDoc->GetAbsolutePos(window.Site().m_pFDFSDoc->GetRootNode()));
    test::SelectRow(list, test::TopLevelItem(list, "tree"));
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(shot);
    EXPECT_TRUE(window.Status()->text().startsWith("tree: stopped after 1 of 2 files"))
        << window.Status()->text().toStdString();
    const fs::path part = here / "tree" / "d" / "big.bin.velkor-part";
    ASSERT_TRUE(fs::exists(part));
    EXPECT_LT(fs::file_size(part), big.size());
    EXPECT_FALSE(fs::exists(here / "tree" / "d" / "big.bin"));

    // Again (into the folder now there, asked first): only the rest of the
    // part moves (made longer here, as a later stop would).
    const std::uint64_t kept = 10 << 20;
    test::WriteWholeFile(part, big.substr(0, kept));
    boxes.m_seen.clear();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(boxes.m_seen.size(), 1u);
    EXPECT_TRUE(boxes.m_seen[0].text.startsWith("Merge tree into the folder of that name"));
    EXPECT_EQ(window.Status()->text().toStdString(),
              "tree: 1 files moved (" + tool::HumanBytes(static_cast<double>(big.size() - kept)) + "), 1 unchanged");
    EXPECT_EQ(test::ReadWholeFile(here / "tree" / "d" / "big.bin"), big);
    EXPECT_EQ(test::ReadWholeFile(here / "tree" / "a b" / "中文.txt"), "one");
    EXPECT_TRUE(fs::is_directory(here / "tree" / "empty"));

    // Ctrl+Shift+U: a local tree into the shown folder.
    const fs::path up = here / "上传";
    test::WriteWholeFile(up / "x" / "y.txt", "why");
    fs::create_directories(up / "void");
    window.m_askUploadFolder = [&] { return QString::fromStdString(up.string()); };
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&list, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.Status()->text().toStdString(), "上传: 1 files moved (3 B), 0 unchanged");
    EXPECT_EQ(test::ReadWholeFile(root / "上传" / "x" / "y.txt"), "why");
    EXPECT_TRUE(fs::is_directory(root / "上传" / "void"));
    EXPECT_TRUE(test::TopLevelItem(list, "上传").isValid());
    SetActiveCodePage(kDefaultCodePage);
}

// Up and down as in a file manager: from a start folder below the root
// Backspace goes above it (a new logon there), the path bar goes to a deep
// folder and refuses a missing one, Alt+Up and Backspace climb back; the
// listing's time and permissions show in their columns.
TEST(VelkorBrowse, ClimbsAboveTheStartFolderAndFollowsThePathBar) {
    if (const std::string why = test::FtpServerUnavailable("pyftpdlib"); !why.empty())
        GTEST_SKIP() << why;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(server.Start());
    const fs::path root = server.Root();
    test::WriteWholeFile(root / "a" / "b" / "c" / "deep.txt", "d");
    test::WriteWholeFile(root / "a" / "f10.txt", "x");
    test::WriteWholeFile(root / "a" / "f2.txt", "x");
    test::WriteWholeFile(root / "top.txt", "t");
    const auto stamp = QDateTime::fromString("2024-03-05T06:07:00Z", Qt::ISODate);
    fs::last_write_time(root / "top.txt", fs::file_time_type::clock::now() -
                                              std::chrono::seconds(QDateTime::currentSecsSinceEpoch() -
                                                                   stamp.toSecsSinceEpoch()));
    browse::BrowseWindow window;
    std::string error;
    std::string url = LoginUrl(server);
    ASSERT_TRUE(window.Open(url + "a", error)) << error;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CFDListCtrl& list = *window.List();
    EXPECT_EQ(window.PathBar()->text(), "/a");
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "b", "f10.txt", "f2.txt"}));

    const auto go = [&](const QString& path) {
        window.PathBar()->setFocus();
        window.PathBar()->selectAll();
        QTest::keyClicks(window.PathBar(), path);
        QTest::keyClick(window.PathBar(), Qt::Key_Return);
    };
    go("/a/b/c");
    EXPECT_EQ(window.PathBar()->text(), "/a/b/c");
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "deep.txt"}));
    EXPECT_EQ(test::Text(window.Tree()->currentIndex()), "c");
    go("/a/nope");
    EXPECT_TRUE(window.Status()->text().contains("/a/nope is no folder on the server: 550"))
        << window.Status()->text().toStdString();
    EXPECT_EQ(window.PathBar()->text(), "/a/b/c");
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"..", "deep.txt"}));

    // ".." leads the first row whatever the order, and opens the folder above.
    list.setFocus();
    list.SortByColumn(1);
    list.SortByColumn(1);
    ASSERT_EQ(test::Text(list.RowIndex(0)), "..");
    list.setCurrentIndex(list.RowIndex(0));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(window.PathBar()->text(), "/a/b");
    EXPECT_EQ(test::Text(window.Tree()->currentIndex()), "b");
    QTest::keyClick(&window, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(window.PathBar()->text(), "/a");
    // Names sort as people count, folders first.
    list.SortByColumn(0);
    list.SortByColumn(0);
    EXPECT_EQ(test::RowTexts(list), (std::vector<QString>{"..", "b", "f2.txt", "f10.txt"}));

    // Above the start folder: a new logon at the server's root.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(window.PathBar()->text(), "/");
    EXPECT_EQ(test::TopLevelTexts(list), (std::set<QString>{"a", "top.txt"}));
    EXPECT_FALSE(window.GoUp());
    // The tree holds the start folder's item, which shows it again.
    CFDTreeCtrl& tree = *window.Tree();
    ASSERT_EQ(test::TopLevelTexts(tree), std::set<QString>{"/"});
    const QModelIndex start = test::TopLevelItem(tree, "/");
    ASSERT_EQ(test::TopLevelTexts(tree, start), std::set<QString>{"a"});
    tree.setCurrentIndex(test::TopLevelItem(tree, "a", start));
    EXPECT_EQ(window.PathBar()->text(), "/a");
    tree.setCurrentIndex(start);
    EXPECT_EQ(window.PathBar()->text(), "/");
    const QModelIndex top = test::TopLevelItem(list, "top.txt");
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(test::Text(top, 4), stamp.toLocalTime().toString("yyyy-MM-dd HH:mm"));
    // pyftpdlib sends the mode once asked for it (OPTS MLST).
    EXPECT_TRUE(test::Text(top, 5).startsWith("-rw")) << test::Text(top, 5).toStdString();
    EXPECT_TRUE(top.siblingAtColumn(1).data(Qt::ToolTipRole).toString().endsWith("(1 bytes)"));
    EXPECT_FALSE(test::SaveScreenshot(&window, "velkor-browse-path-bar").empty());
}

// One language per window: English by default, Chinese for zh_CN, menus,
// columns and dialogs alike.
TEST(VelkorBrowse, SpeaksOneLanguage) {
    if (const std::string why = test::FtpServerUnavailable("pyftpdlib"); !why.empty())
        GTEST_SKIP() << why;
    test::FtpServer server("pyftpdlib");
    ASSERT_TRUE(server.Start());
    test::WriteWholeFile(server.Root() / "docs" / "报告.txt", "r");
    browse::AddChineseTexts();
    const auto texts = [&](const QString& language) {
        EXPECT_EQ(InstallLanguage(*QCoreApplication::instance(), language), language);
        browse::BrowseWindow window;
        std::string error;
        EXPECT_TRUE(window.Open(LoginUrl(server), error)) << error;
        window.show();
        QStringList seen{window.menuBar()->actions().value(0)->text()};
        for (int column = 0; column < window.List()->GetColumnCount(); ++column)
            seen << window.List()->ColumnTitle(column);
        CBrowseFolderDlg dialog;
        seen << dialog.windowTitle() << LibraryQString(IDS_CANNOT_LOGON);
        if (language == "zh_CN") {
            EXPECT_FALSE(test::SaveScreenshot(&window, "velkor-browse-zh_CN").empty());
        }
        return seen.join('|');
    };
    EXPECT_EQ(texts("en"), "&Site|Name|Size|Type|State|Modified|Permissions|Browse folder|Cannot log on to the FTP site");
    EXPECT_EQ(texts("zh_CN"), "站点(&S)|名称|大小|类型|修改状态|修改时间|权限|浏览目录|无法登录指定的FTP站点");
    InstallLanguage(*QCoreApplication::instance(), "en");
}

TEST(VelkorBrowse, ConnectDialogShowsWhyAndGivesTheFixedAddress) {
    browse::ConnectDialog dialog;
    tool::FtpUrl refused;
    std::string why;
    ASSERT_TRUE(tool::ParseFtpUrl("ftp://ann:bad@ftp.example.org:2121/pub", refused, why));
    dialog.SetAddress(refused, false);
    dialog.SetError("cannot log on to ftp.example.org: 530 Login incorrect.");
    dialog.show();
    EXPECT_EQ(dialog.HostEdit()->text(), "ftp.example.org");
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    QTest::keyClicks(dialog.PasswordEdit(), "s3cret");
    dialog.FolderEdit()->setText("/pub/\xE4\xB8\xAD");
    EXPECT_FALSE(test::SaveScreenshot(&dialog, "connect-dialog").empty());
    const tool::FtpUrl fixed = dialog.Address();
    EXPECT_EQ(fixed.user, "ann");
    EXPECT_EQ(fixed.password, "s3cret");
    EXPECT_EQ(fixed.port, 2121);
    EXPECT_EQ(fixed.path, "/pub/\xE4\xB8\xAD");
    EXPECT_TRUE(dialog.ErrorLabel()->isVisible());
}

// Through TLS (vsftpd requires it): the window shows the folder over
// ftps:// and with --tls; without TLS, or with a CA it does not know, the
// reason is the error and no window state is taken.
TEST(VelkorBrowse, OpensThroughTls) {
    if (const std::string why = test::FtpServerUnavailable("vsftpd"); !why.empty()) GTEST_SKIP() << why;
    test::FtpServer explicitTls("vsftpd"), implicitTls("vsftpd");
    ASSERT_TRUE(explicitTls.Start("explicit"));
    ASSERT_TRUE(implicitTls.Start("implicit"));
    for (const test::FtpServer* s : {&explicitTls, &implicitTls}) {
        test::WriteWholeFile(s->Root() / "secret.txt", "s");
        fs::create_directories(s->Root() / "dir");
        s->GiveToServer(s->Root());
    }
    const auto url = [](const char* scheme, const test::FtpServer& s) {
        return LoginUrl(s, test::FtpServer::TestPassword(), scheme);
    };
    const struct {
        std::string url;
        bool explicitTls;
        std::string caFile;
        std::string error;  // "" when it opens
    } cases[] = {
        {url("ftp", explicitTls), true, explicitTls.CaFile().string(), ""},
        {url("ftps", implicitTls), false, implicitTls.CaFile().string(), ""},
        {url("ftp", explicitTls), false, "", "cannot log on to 127.0.0.1: 530 Non-anonymous sessions must use encryption."},
        {url("ftps", implicitTls), false, explicitTls.CaFile().string(),
         "cannot log on to 127.0.0.1: TLS failed: certificate not trusted: unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        browse::BrowseWindow window;
        TlsSettings tls;
        tls.caFile = c.caFile;
        window.UseTls(c.explicitTls, tls);
        std::string error;
        EXPECT_EQ(window.Open(c.url, error), c.error.empty()) << c.url;
        EXPECT_EQ(error, c.error) << c.url;
        if (c.error.empty()) {
            EXPECT_EQ(test::TopLevelTexts(*window.List()), (std::set<QString>{"..", "dir", "secret.txt"}));
        }
    }
    // The browse-folder dialog logs on with the same TLS (the server refuses a logon in clear).
    CBrowseFolderDlg dialog;
    dialog.m_strHost = "127.0.0.1:" + std::to_string(explicitTls.Port());
    dialog.m_strUser = test::FtpServer::TestUser();
    dialog.m_strPassword = test::FtpServer::TestPassword();
    dialog.m_site.m_nTls = kTlsExplicit;
    dialog.m_site.m_tls.caFile = explicitTls.CaFile().string();
    dialog.show();
    EXPECT_TRUE(test::WaitUntil([&] { return !test::TopLevelTexts(dialog.m_treeCtrl).empty(); }));
    dialog.reject();
}

}  // namespace
}  // namespace velkor
