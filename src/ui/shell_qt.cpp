/*
 * Passes links to the desktop's handler as URLs and starts programs as detached processes, both
 * behind the TShell that SystemShell creates.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

class TQtShell : public TShell {
public:
    void Open(const std::string& target) override;
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) override;
};

} // namespace

std::unique_ptr<TShell> SystemShell()
{
    return std::make_unique<TQtShell>();
}

void TQtShell::Open(const std::string& target)
{
    if (target.empty())
        return;
    const QString text = QString::fromStdString(target);
    // Local paths become file URLs; an anchor after "#" stays the URL's fragment.
    QUrl url(text);
    if (text.startsWith('/')) {
        // fromLocalFile takes "#" as part of the file name and encodes it, so the anchor is cut
        // off first: "/doc/a.html#x" gives hash 11, path "/doc/a.html" and fragment "x".
        const qsizetype hash = text.indexOf('#');
        url = QUrl::fromLocalFile(hash < 0 ? text : text.left(hash));
        if (hash >= 0)
            url.setFragment(text.mid(hash + 1));
    }
    QDesktopServices::openUrl(url);
}

bool TQtShell::Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)
{
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    // Detached, the program outlives this one; true means it started, not that it succeeded.
    // Arguments go as a list, so spaces in them need no quoting.
    return QProcess::startDetached(QString::fromStdString(program), arguments, QString::fromStdString(workDir));
}
