/*
 * Runs the open and save dialogs through a chooser function shared by the process when one is set,
 * otherwise through a QFileDialog built from the filter, default extension and saving flag; only a
 * non-empty result replaces FileName.
 */
#include "FileDialogs.h"

#include <QFileDialog>

#include <utility>

namespace {

TOpenDialog::Chooser &chooser()
{
    // Function-local static: one chooser for all dialogs, created on first use.
    static TOpenDialog::Chooser current;
    return current;
}

// "xml|*.xml" -> "xml (*.xml)": each description and its patterns.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Goes through pairs of entries; a trailing description without patterns is dropped. Example:
    // "xml|*.xml;*.xsd" gives "xml (*.xml *.xsd)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result.append(QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))));
    return result.join(QStringLiteral(";;"));
}

} // namespace

bool TOpenDialog::Execute(QWidget *parent)
{
    QString chosen;
    if (chooser()) {
        chosen = chooser()(parent, Filter, DefaultExt);
    } else {
        QFileDialog dialog(parent);
        dialog.setFileMode(m_saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setAcceptMode(m_saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (m_saving && !FileName.isEmpty())
            dialog.selectFile(FileName);
        dialog.setNameFilter(qtFilter(Filter));
        dialog.setDefaultSuffix(DefaultExt);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

TOpenDialog::Chooser TOpenDialog::SetChooser(Chooser replacement)
{
    // Returns the previous chooser so that a test can restore it.
    return std::exchange(chooser(), std::move(replacement));
}
