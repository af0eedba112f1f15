// BrowseWindow: the velkor-browse main window. An FTP site's folders on the
// left (CFDTreeCtrl, under an item for the start folder), the chosen
// folder's entries on the right (CFDListCtrl), and a status line with the
// server's last reply.
//
// Double-click (or Enter) on a folder row opens it; "..", Backspace or
// Alt+Up (and the Up button) shows the folder above, above the start folder too
// (a new logon there); the path bar shows the shown folder's server path
// and goes to a path typed into it. Delete removes the
// selected entries after a question, F2 renames the selected entry, F5
// lists the shown folder again. Ctrl+D downloads the selected files into a
// local folder and Ctrl+U uploads local files into the shown folder, with
// the progress in the status line and in the transfer queue below (a row
// per file: percentage, rate, time left, then the result). Files chosen
// while the queue runs join it (downloads into the folder it downloads to;
// while a file dialog for an upload is open, the running file pauses);
// Escape or the queue's Stop button stops the running file and the queued ones.
// Where the local
// file (or, uploading, the server's) is there already the user replaces
// it, resumes it (when it is shorter: only the rest moves, appended) or
// skips it. A download that
// replaces goes into a new file beside the local one, which it replaces
// only when the whole file came: a failed or stopped download loses nothing.
// Selected folders download, and Ctrl+Shift+U uploads a local folder, as
// whole trees through the mirror engine `velkor ftp mirror` uses: unchanged
// files are skipped, a file stopped half-way is resumed by the next run, and
// a progress dialog shows files and bytes and can stop the run. The Site menu also opens the browse-folder
// dialog and the proxy setup dialog. While a server call waits the window
// stays alive, and actions that would need the connection are ignored.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FtpListing.h"
#include "FtpUrl.h"
#include "ftp/CFtpSite.h"
#include "proxy/CPRDLDoc.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace velkor {

class CFDListCtrl;
class CFDTreeCtrl;

namespace browse {

class BrowseWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BrowseWindow(QWidget* parent = nullptr);
    ~BrowseWindow() override;

    // Logs on to ftp://user:password@host[:port][/folder] and shows the
    // folder; false with a reason when the address is bad or the logon fails.
    // An ftps:// address speaks TLS from the first byte.
    bool Open(const std::string& url, std::string& error);
    // The same for an address already taken apart (the connect dialog's).
    bool Open(const tool::FtpUrl& address, std::string& error);
    // TLS for the next Open: explicit (AUTH TLS, required) for ftp://
    // addresses, and how the server's certificate is checked.
    void UseTls(bool explicitTls, const TlsSettings& settings) {
        m_bExplicitTls = explicitTls;
        m_tls = settings;
    }

    // Shows a folder by its tree position.
    void ShowFolder(const std::string& position);
    // Shows the folder at a server path ("/pub/docs"; a relative one is
    // taken from the shown folder): below the start folder through the tree,
    // else by a new logon there. False (the reason in the status line) when
    // the server has no such folder; the window is then unchanged.
    bool GoTo(const QString& serverPath);
    // Shows the folder above the shown one; false at the server's root.
    bool GoUp();
    // The shown folder's server path, with "/" separators.
    QString ShownServerPath() const;
    void DeleteSelected();
    void RenameSelected();
    void RefreshShown();
    void DownloadSelected();
    void UploadFiles();
    void UploadFolder();
    void BrowseFolderDialog();
    void ProxyDialog();

    // Asks for a new name (the current one offered); empty: cancelled.
    // Replaceable so that tests answer it.
    std::function<std::optional<QString>(const QString& current)> m_askName;
    // Asks for the local folder to download into (empty: cancelled), and
    // for the local files to upload (none: cancelled). Replaceable too.
    std::function<QString()> m_askFolder;
    std::function<QStringList()> m_askFiles;
    // Asks for the local folder to upload as a whole (empty: cancelled).
    std::function<QString()> m_askUploadFolder;
    // What to do with a file a transfer would replace (the local one of a
    // download, the server's of an upload): `have` bytes are there of the
    // source's `size` (0: unknown); resume is offered only when fewer are
    // there. Replaceable too.
    enum class Existing { kReplace, kResume, kSkip };
    std::function<Existing(const QString& name, std::uint64_t have, std::uint64_t size)> m_askExisting;

    CFDTreeCtrl* Tree() const { return m_tree; }
    CFDListCtrl* List() const { return m_list; }
    QLabel* Status() const { return m_status; }
    QLineEdit* PathBar() const { return m_path; }
    // The transfer queue: a row per file of the last batch: name, direction,
    // progress, rate, and the time left or the result.
    QTreeWidget* Queue() const { return m_queue; }
    CFtpSite& Site() { return m_site; }
    const std::string& ShownPosition() const { return m_strShown; }

protected:
    // Closing during a server call cancels the call, so the program ends at
    // once instead of after the server's time-out.
    void closeEvent(QCloseEvent* event) override;

private:
    bool Busy() const;
    // A tree position's server path with "/" separators and no doubled or
    // trailing "/" (CleanServerPath).
    std::string DisplayPath(const std::string& position) const;
    void ShowReply();
    // The tree: an item for the start folder (labelled with its server
    // path) holding its folders.
    void FillTree();
    // Opens the tree down to a position's item and makes it the current one.
    void SelectInTree(const std::string& position);
    // A list row chosen: a folder opens, ".." goes up.
    void OpenRow(const QModelIndex& row);
    bool RenameTreeItem(const QModelIndex& item, const QString& label);
    // The nodes of the selected rows, in row order.
    std::vector<const CVFDLNode*> SelectedNodes() const;
    // Renames a node's entry on the server (and so in the tree); false when
    // the name is unusable or unchanged, or the server refused.
    bool RenameNode(const CVFDLNode* node, const QString& label);
    // A waiting row of the transfer queue for a file (or a folder tree).
    QTreeWidgetItem* QueueRow(const QString& name, bool upwards);
    // The row's last column: its result.
    void FinishRow(QTreeWidgetItem* row, const QString& result);
    // One file or folder tree to move, as it was when it was queued.
    struct Job {
        bool upwards = false;      // an upload
        bool folder = false;       // a whole folder tree
        QString name;
        std::string remote;        // a download's server path
        std::string position;      // an upload's tree position on the server
        std::string local;         // the local file or folder
        std::uint64_t size = 0;    // a download's listed size
        QString into;              // a download's local folder
        QTreeWidgetItem* row = nullptr;  // its row of the queue
    };
    // Starts a batch: the queue and the last batch's results are emptied.
    void StartBatch();
    // Adds jobs to the queue, and runs it unless it runs already (then the
    // running loop takes them in turn).
    void Enqueue(std::vector<Job> jobs);
    void RunDownload(const Job& job);
    void RunUpload(const Job& job);
    // Esc, Stop or a stopped folder: the queued jobs do not start.
    void DropPending();
    // Runs one transfer with its progress in the status line and in its
    // queue row (percentage, rate, time left); `offset` bytes were there.
    // Why the last transfer failed, in words: stopped by Esc, cut short, or
    // the server's reply (never the reply to the ABOR that Esc sent).
    QString FailureReason(std::uint64_t transferred, std::uint64_t size) const;
    bool m_bStopped = false;  // Esc stopped the last transfer
    std::uint32_t Transfer(const QString& label, std::uint64_t size, QTreeWidgetItem* row,
                           std::uint64_t offset, const std::function<std::uint32_t()>& run);
    std::deque<Job> m_pending;
    bool m_bRunning = false;  // the queue is being worked through
    // The running batch's results: for the status line and the message boxes.
    QStringList m_done, m_failedDown, m_failedUp;
    QString m_folderLine, m_strInto;
    bool m_bUploaded = false;
    // Copies a folder tree (upwards: the local one to the server) with the
    // progress dialog; adds the entries that failed to `failed` and returns
    // the line for the status bar.
    QString MirrorFolder(bool upwards, const std::string& remoteRoot, const std::string& localRoot,
                         QStringList& failed);

    tool::Listable<CFtpSite> m_site;
    CPRDLDoc m_proxy;
    CFDTreeCtrl* m_tree;
    CFDListCtrl* m_list;
    QLabel* m_status;
    QLineEdit* m_path;
    QTreeWidget* m_queue;
    std::string m_strShown;
    tool::FtpUrl m_address;  // of the last logon that succeeded
    std::string m_strHost, m_strUser, m_strPassword;
    bool m_bExplicitTls = false;
    TlsSettings m_tls;
    int m_nPort = 21;
};

}  // namespace browse
}  // namespace velkor
