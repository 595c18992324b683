/*
 * Holds the caption of the program's messages and the central error handling: the application
 * object catches whatever an event handler throws, and handleException reports it according to its
 * type.
 */
#include "Application.h"

#include "Messages.h"
#include "SilentAbort.h"

namespace platform {

namespace {
QString title = QStringLiteral("Quillmark - Personalization");
}

QString applicationTitle()
{
    return title;
}

void setApplicationTitle(const QString &newTitle)
{
    title = newTitle;
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        // Reports the event as handled so the program keeps running.
        return true;
    }
}

void handleException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        messages().messageBox(QString::fromUtf8(e.what()), applicationTitle(), mb::IconError);
    } catch (...) {
        messages().messageBox(QStringLiteral("Unknown error"), applicationTitle(), mb::IconError);
    }
}

} // namespace platform
