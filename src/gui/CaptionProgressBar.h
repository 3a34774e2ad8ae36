#pragma once

#include <QProgressBar>

namespace slabwright {

// A progress bar that shows its caption exactly as given. QProgressBar's own format would
// replace "%p", "%v" and "%m" inside file names with numbers.
class CaptionProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

    void setCaption(const QString& caption)
    {
        m_caption = caption;
        update();
    }
    QString text() const override { return m_caption; }

private:
    QString m_caption;
};

} // namespace slabwright
