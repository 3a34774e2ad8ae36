#include <QApplication>
#include <QDir>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

// Drives a real slabwright process from inside it, loaded with "-plugin slabwright-window-driver":
// once the window shows, it lists the files named in SLABWRIGHT_DRIVE_FILES (one a line), presses
// "Start Splitting", and closes the window as soon as the first piece is in SLABWRIGHT_DRIVE_OUTPUT.
// Every message box that appears is written to standard error and answered, so that a box nobody
// expected cannot hold the process.
class WindowDriver : public QObject
{
public:
    WindowDriver()
    {
        m_files = qEnvironmentVariable("SLABWRIGHT_DRIVE_FILES").split('\n', Qt::SkipEmptyParts);
        m_output = qEnvironmentVariable("SLABWRIGHT_DRIVE_OUTPUT");
        connect(&m_timer, &QTimer::timeout, this, &WindowDriver::step);
        m_timer.start(50);
    }

private:
    void step()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                std::fflush(stderr);
                box->done(QMessageBox::Ok);
                continue;
            }
            auto* start = widget->findChild<QPushButton*>("PushButton2");
            if (!start || !widget->isVisible())
                continue;
            if (!m_started) {
                m_started = true;
                auto* list = widget->findChild<QTreeWidget*>();
                for (const QString& file : std::as_const(m_files))
                    (new QTreeWidgetItem(list))->setText(0, file);
                // The run goes on inside the click; this timer keeps firing from its event loop.
                QMetaObject::invokeMethod(start, &QPushButton::click, Qt::QueuedConnection);
            } else if (!m_closed && !QDir(m_output).entryList(QDir::Files).isEmpty()) {
                m_closed = true;
                std::fprintf(stderr, "closing the window\n");
                std::fflush(stderr);
                widget->close();
            }
        }
    }

    QStringList m_files;
    QString m_output;
    QTimer m_timer;
    bool m_started = false;
    bool m_closed = false;
};

class WindowDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowDriver.json")

public:
    QObject* create(const QString&, const QString&) override { return new WindowDriver; }
};

#include "WindowDriver.moc"
